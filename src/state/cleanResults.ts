// How the clean flow splits the selection and merges the answers of the clean commands.
import type { CacheLocation, CleanResult } from "../records";

export const EMPTY_CLEAN_RESULT: CleanResult = { removed: [], failed: [], bytesFreed: 0 };

// The pseudo-path under which a failed cleanup strategy is reported: this prefix and its name.
export const MANAGED_PATH_PREFIX = "managed://";

// The message of a permission failure that the retry with administrator access did not take up
// (the elevated clean leaves out, without a word, what it cannot clean): this prefix, then the
// failure's own message.
export const NOT_RETRIED_PREFIX = "Not retried with administrator access: ";

interface CleanPlan {
  // Paths deleted directly, in selection order.
  direct: string[];
  // Option ids per strategy; strategies in the order of their first selected option.
  managed: Map<string, string[]>;
}

// Selected paths of a location with a strategy and an option id go to the strategy; all others
// (also paths that match no location) are deleted directly. Matching is by exact path text, and
// the first location with the path counts.
export function planClean(
  selected: Iterable<string>,
  locations: readonly CacheLocation[],
): CleanPlan {
  const byPath = new Map<string, CacheLocation>();
  for (const location of locations)
    if (!byPath.has(location.path)) byPath.set(location.path, location);
  const plan: CleanPlan = { direct: [], managed: new Map() };
  for (const path of selected) {
    const location = byPath.get(path);
    const strategy = location?.managedStrategy;
    const option = location?.managedOptionId;
    if (strategy && option) {
      const options = plan.managed.get(strategy);
      if (options) options.push(option);
      else plan.managed.set(strategy, [option]);
    } else {
      plan.direct.push(path);
    }
  }
  return plan;
}

export function appendCleanResult(result: CleanResult, more: CleanResult): CleanResult {
  return {
    removed: [...result.removed, ...more.removed],
    failed: [...result.failed, ...more.failed],
    bytesFreed: result.bytesFreed + more.bytesFreed,
  };
}

export function appendFailure(result: CleanResult, path: string, message: string): CleanResult {
  return { ...result, failed: [...result.failed, [path, message]] };
}

export function isPermissionFailure([, message]: readonly [string, string]): boolean {
  return message.toLowerCase().includes("permission denied");
}

// Whether `entry` lies strictly below `path`, compared as text.
function isBelow(entry: string, path: string): boolean {
  return entry.startsWith(path.endsWith("/") ? path : `${path}/`);
}

// Whether the answer names `path`: as itself, or through entries below it (the contents of a
// preserved root are reported one by one).
function names(answer: CleanResult, path: string): boolean {
  const covers = (entry: string) => entry === path || isBelow(entry, path);
  return answer.removed.some(covers) || answer.failed.some(([entry]) => covers(entry));
}

// The result after the retry with administrator access: the retry's answer takes the place of the
// permission failures. A permission failure that the answer does not name stays a failure, with
// its message marked as not retried, so that no path drops out of the result unexplained.
export function mergeElevatedResult(result: CleanResult, elevated: CleanResult): CleanResult {
  const notRetried: [string, string][] = result.failed
    .filter((failure) => isPermissionFailure(failure) && !names(elevated, failure[0]))
    .map(([path, message]) => [path, NOT_RETRIED_PREFIX + message]);
  return {
    removed: [...result.removed, ...elevated.removed],
    failed: [
      ...result.failed.filter((failure) => !isPermissionFailure(failure)),
      ...elevated.failed,
      ...notRetried,
    ],
    bytesFreed: result.bytesFreed + elevated.bytesFreed,
  };
}

// The requested preserved roots that the retry with administrator access finished emptying. Such a
// root is named by none of the removed paths: the clean reported its entries one by one as they
// failed, and the retry removed them under their own paths. Once no failure at or below it is
// left, it is as empty as a clean leaves a preserved root, and leaves the list like one.
export function emptiedByRetry(
  locations: readonly CacheLocation[],
  requested: readonly string[],
  beforeRetry: CleanResult,
  final: CleanResult,
): string[] {
  const asked = new Set(requested);
  return locations
    .filter(
      ({ path, preserveRoot }) =>
        preserveRoot &&
        asked.has(path) &&
        !final.removed.includes(path) &&
        beforeRetry.failed.some(([entry]) => isBelow(entry, path)) &&
        !final.failed.some(([entry]) => entry === path || isBelow(entry, path)),
    )
    .map(({ path }) => path);
}

// The locations whose path is, as text, none of the removed paths.
export function withoutRemoved(
  locations: readonly CacheLocation[],
  removed: readonly string[],
): CacheLocation[] {
  const gone = new Set(removed);
  return locations.filter((location) => !gone.has(location.path));
}
