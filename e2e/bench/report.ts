import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";

// The benchmark's table: one line per figure, with its goal and whether the run met it.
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

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export class Figures {
  #parts: { title: string; lines: Line[] }[] = [];

  section(title: string): void {
    this.#parts.push({ title, lines: [] });
  }

  add(label: string, value: string, goal: Goal | null = null, note = ""): void {
    if (this.#parts.length === 0) this.section("");
    this.#parts[this.#parts.length - 1].lines.push({ label, value, goal, note });
  }

  table(): string {
    const lines = this.#parts.flatMap((part) => part.lines);
    const width = Math.max(10, ...lines.map((line) => line.label.length)) + 2;
    const out = [
      "kestrum, the window program's figures",
      `(load average ${loadAverage()} at the end, ${availableParallelism()} cores; times are medians)`,
      "",
    ];
    out.push(
      `${"".padEnd(width)}${"figure".padStart(12)}   ${"goal".padEnd(10)} ${"met".padEnd(4)} note`,
    );
    for (const part of this.#parts) {
      if (part.title) out.push(part.title);
      for (const line of part.lines) {
        const goal = line.goal ? line.goal.text : "";
        const met = line.goal ? (line.goal.met ? "yes" : "NO") : "";
        out.push(
          `  ${line.label.padEnd(width - 2)}${line.value.padStart(12)}   ${goal.padEnd(10)} ${met.padEnd(4)} ${line.note}`.trimEnd(),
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
}

function loadAverage(): string {
  try {
    return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  } catch {
    return "unknown";
  }
}
