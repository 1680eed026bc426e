import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import path from "node:path";

// The benchmark's table: one line per figure, with its goal and whether the run met it.
//
// Each figures file runs in a worker of its own, so each keeps its own `Figures` and saves them as
// a part (a JSON file below the parts folder) when it ends; the run's global set-up gathers every
// part into the one table once all files have run (writeTable), in the order of the parts' names.
export interface Goal {
  text: string;
  met: boolean;
}

interface Line {
  label: string;
  value: string;
  goal: Goal | null;
  note: string;
}

interface Part {
  title: string;
  load: string; // the load average when the part's measuring began
  lines: Line[];
}

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The value below which `share` of the values lie (nearest rank): 0.95 is the 95th percentile.
export function percentile(values: readonly number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.min(sorted.length, Math.max(1, Math.ceil(share * sorted.length)));
  return sorted[rank - 1];
}

export const ms = (value: number, digits = 0) => `${value.toFixed(digits)} ms`;
export const spread = (values: readonly number[]) =>
  `min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}`;

export class Figures {
  readonly #name: string;
  #parts: Part[] = [];

  // `name` names the part in the parts folder (and so its place in the table): the figures file's.
  constructor(name: string) {
    this.#name = name;
  }

  section(title: string): void {
    this.#parts.push({ title, load: loadAverage(), lines: [] });
  }

  add(label: string, value: string, goal: Goal | null = null, note = ""): void {
    if (this.#parts.length === 0) this.section("");
    this.#parts[this.#parts.length - 1].lines.push({ label, value, goal, note });
  }

  // For the figures file's afterAll: what it measured, for writeTable.
  save(partsDir: string): void {
    mkdirSync(partsDir, { recursive: true });
    writeFileSync(path.join(partsDir, `${this.#name}.json`), JSON.stringify(this.#parts));
  }
}

// Gathers the parts of every figures file into the table, writes it to `file` and removes the
// parts.
export function writeTable(partsDir: string, file: string): void {
  let names: string[] = [];
  try {
    names = readdirSync(partsDir)
      .filter((name) => name.endsWith(".json"))
      .sort();
  } catch {
    // No figures file got as far as saving: the table says that nothing was measured.
  }
  const parts = names.flatMap(
    (name) => JSON.parse(readFileSync(path.join(partsDir, name), "utf8")) as Part[],
  );
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, table(parts));
  rmSync(partsDir, { recursive: true, force: true });
}

function table(parts: readonly Part[]): string {
  const lines = parts.flatMap((part) => part.lines);
  const width = Math.max(10, ...lines.map((line) => line.label.length)) + 2;
  const goalWidth = Math.max(10, ...lines.map((line) => line.goal?.text.length ?? 0));
  const out = [
    "kestrum, the window program's figures",
    `(load average ${loadAverage()} at the end, ${availableParallelism()} cores; times are medians)`,
    "",
  ];
  out.push(
    `${"".padEnd(width)}${"figure".padStart(12)}   ${"goal".padEnd(goalWidth)} ${"met".padEnd(4)} note`,
  );
  for (const part of parts) {
    if (part.title) out.push(`${part.title} (load ${part.load})`);
    for (const line of part.lines) {
      const goal = line.goal ? line.goal.text : "";
      const met = line.goal ? (line.goal.met ? "yes" : "NO") : "";
      out.push(
        `  ${line.label.padEnd(width - 2)}${line.value.padStart(12)}   ${goal.padEnd(goalWidth)} ${met.padEnd(4)} ${line.note}`.trimEnd(),
      );
    }
  }
  if (lines.length === 0) out.push("(nothing was measured: see the errors above)");
  const goals = lines.flatMap((line) => (line.goal ? [line.goal] : []));
  if (goals.length > 0) {
    // The figures are measurements: a missed goal is reported here, it fails no test.
    const met = goals.filter((goal) => goal.met).length;
    out.push("", `${met} of ${goals.length} goals met`);
  }
  return out.join("\n") + "\n";
}

function loadAverage(): string {
  try {
    return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  } catch {
    return "unknown";
  }
}
