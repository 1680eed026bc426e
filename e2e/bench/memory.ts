// The peak memory of a process and everything it started (the window program's WebKit web and
// network processes): the sum of each process's peak resident set (VmHWM in /proc/PID/status).
// Read it just before the program ends: a process that has ended takes its figure with it.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";

export interface ProcessPeak {
  pid: number;
  name: string;
  peakKib: number;
}

function status(pid: number): Map<string, string> | null {
  try {
    const text = readFileSync(`/proc/${pid}/status`, "utf8");
    return new Map(
      text.split("\n").map((line) => {
        const colon = line.indexOf(":");
        return [line.slice(0, colon), line.slice(colon + 1).trim()] as [string, string];
      }),
    );
  } catch {
    return null;
  }
}

// The file name the process was started as (the status's name is cut at 15 characters).
function programName(pid: number): string | undefined {
  try {
    const first = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
    return first ? path.basename(first) : undefined;
  } catch {
    return undefined;
  }
}

// The process and its descendants, each with its peak.
export function processTreePeaks(root: number): ProcessPeak[] {
  const parents = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const ppid = Number(status(Number(entry))?.get("PPid"));
    if (!Number.isFinite(ppid)) continue;
    parents.set(ppid, [...(parents.get(ppid) ?? []), Number(entry)]);
  }
  const peaks: ProcessPeak[] = [];
  const visit = (pid: number) => {
    const fields = status(pid);
    if (!fields) return;
    peaks.push({
      pid,
      name: programName(pid) ?? fields.get("Name") ?? "?",
      peakKib: parseInt(fields.get("VmHWM") ?? "0", 10) || 0,
    });
    for (const child of parents.get(pid) ?? []) visit(child);
  };
  visit(root);
  return peaks;
}
