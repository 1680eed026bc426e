// The benchmark's shared servers, started once and stopped at its end, also after a failure: a
// folder for the run (with the trees that the figures files share, trees.ts), the virtual display,
// the session bus and WebKitWebDriver. Unlike the end-to-end suite's world there is no system bus:
// nothing here asks for elevation. At the end the parts that the figures files saved become the
// one table (report.ts), also when some of them failed.
import { chmodSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { TestProject } from "vitest/node";
import { startDriver } from "../harness/driver";
import type { Child } from "../harness/processes";
import { startDesktop, type World } from "../harness/world";
import { FIGURE_PARTS_DIR, FIGURES_FILE } from "./paths";
import { writeTable } from "./report";

export default async function setup(project: TestProject) {
  const children: Child[] = [];
  const root = mkdtempSync(
    path.join(process.env.KESTRUM_BENCH_ROOT ?? os.tmpdir(), "kestrum-bench-"),
  );
  chmodSync(root, 0o755);
  rmSync(FIGURE_PARTS_DIR, { recursive: true, force: true });
  const stopAll = async () => {
    writeTable(FIGURE_PARTS_DIR, FIGURES_FILE);
    for (const child of children.reverse()) await child.stop();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    const { display, sessionBus } = await startDesktop(root, children);
    const driver = await startDriver({ ...process.env, DISPLAY: display.name });
    children.push(driver.child);
    const world: World = {
      root,
      programDir: "",
      ownRulesProgramDir: "",
      display: display.name,
      driverUrl: driver.url,
      sessionBusAddress: sessionBus.address,
      fileManagerLog: sessionBus.fileManagerLog,
      noPolkitReason: "the benchmark asks for no elevation",
    };
    project.provide("world", world);
  } catch (error) {
    await stopAll();
    throw error;
  }
  return stopAll;
}
