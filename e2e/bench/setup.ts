// The benchmark's shared servers, started once and stopped at its end, also after a failure: a
// folder for the run, the virtual display, the session bus and WebKitWebDriver. Unlike the
// end-to-end suite's world there is no system bus: nothing here asks for elevation.
import { chmodSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { TestProject } from "vitest/node";
import { startDriver } from "../harness/driver";
import type { Child } from "../harness/processes";
import { startDesktop, type World } from "../harness/world";

export default async function setup(project: TestProject) {
  const children: Child[] = [];
  const root = mkdtempSync(
    path.join(process.env.KESTRUM_BENCH_ROOT ?? os.tmpdir(), "kestrum-bench-"),
  );
  chmodSync(root, 0o755);
  const stopAll = async () => {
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
