// The small text formatters every view uses: sizes, shortened paths and category ids.

const SIZE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

// Binary units up to TB, always two decimals: 1536 -> "1.50 KB"; TB is the last unit, so
// 1024 TB stays "1024.00 TB".
export function formatSize(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(2)} ${SIZE_UNITS[unit]}`;
}

const PATH_LENGTH_LIMIT = 40;

// A path longer than the limit (in characters) keeps its first two and last two "/"-parts with
// "/.../" between them; paths of four parts or fewer, and paths written with "\" only, stay whole.
export function truncatePath(path: string, maxLength: number = PATH_LENGTH_LIMIT): string {
  if (path.length <= maxLength || characterCount(path) <= maxLength) return path;
  const parts = path.split("/");
  if (parts.length <= 4) return path;
  return `${parts.slice(0, 2).join("/")}/.../${parts.slice(-2).join("/")}`;
}

// Code points, so that a character outside the Basic Multilingual Plane counts once; a text is
// never longer in code points than in UTF-16 units.
function characterCount(text: string): number {
  return Array.from(text).length;
}

// "build_output_cache" -> "Build Output": one "_cache" or "_caches" ending goes, underscores become
// spaces, and every run of ASCII letters and digits starts with a capital.
export function formatCategoryId(id: string): string {
  let base = id;
  if (base.endsWith("_caches")) base = base.slice(0, -"_caches".length);
  else if (base.endsWith("_cache")) base = base.slice(0, -"_cache".length);
  return base
    .replaceAll("_", " ")
    .replace(/[a-zA-Z0-9]+/g, (word) => word[0].toUpperCase() + word.slice(1));
}
