// Where the program's benchmark finds the programs it measures and leaves its figures.
import path from "node:path";
import { REPO_ROOT } from "../harness/paths";

// The same build folder as the harness's (KESTRUM_E2E_BUILD_DIR, build/ by default).
export const BUILD_DIR = path.resolve(REPO_ROOT, process.env.KESTRUM_E2E_BUILD_DIR ?? "build");
export const BRIDGE_PROGRAM = path.join(BUILD_DIR, "bin", "kestrum-bridge");
// The native scan benchmark, which also builds its fixed tree (--build ROOT).
export const BENCH_PROGRAM = path.join(BUILD_DIR, "bench", "kestrum_scan_bench");
export const FIGURES_FILE = path.join(BUILD_DIR, "bench", "program-figures.txt");
// Where each figures file leaves its part of the table until the run gathers them (report.ts).
export const FIGURE_PARTS_DIR = path.join(BUILD_DIR, "bench", "figure-parts");
