// What every group of cases shares, started once for the whole suite (vitest's global set-up) and
// stopped at its end, also after failures: a folder for the run, a copy of the program's folder,
// the virtual display, the session bus with the file manager's stand-in, the system bus with
// polkitd where the private namespace allows it, and WebKitWebDriver.
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import type { TestProject } from "vitest/node";
import { inPrivateNamespace, startSessionBus, startSystemBus } from "./buses";
import { startDriver } from "./driver";
import { HELPER_PROGRAM, SCREENSHOT_DIR, SHIPPED_RULES, TEST_VARIANT_PROGRAM } from "./paths";
import type { Child } from "./processes";
import { giveToTestUser, testUser } from "./testUser";
import { startXvfb } from "./xvfb";

export interface World {
  root: string;
  programDir: string;
  // A second copy of the program's folder, for a case that writes rules of its own into it and
  // still needs the real pkexec: its helper is the other one the suite's polkit lets run.
  ownRulesProgramDir: string;
  display: string;
  driverUrl: string;
  sessionBusAddress: string;
  fileManagerLog: string;
  // Why the elevated retry cannot go through the real pkexec here, or null when it can.
  noPolkitReason: string | null;
}

declare module "vitest" {
  export interface ProvidedContext {
    world: World;
  }
}

// Copies the program's folder as an installation has it: the program, the helper, the rules.
export function copyProgramFolder(target: string): string {
  mkdirSync(path.join(target, "rules"), { recursive: true });
  copyFileSync(TEST_VARIANT_PROGRAM, path.join(target, "kestrum"));
  copyFileSync(HELPER_PROGRAM, path.join(target, "kestrum-helper"));
  copyFileSync(SHIPPED_RULES, path.join(target, "rules", "cache_rules.yaml"));
  for (const program of ["kestrum", "kestrum-helper"]) chmodSync(path.join(target, program), 0o755);
  chmodSync(target, 0o755);
  return target;
}

// The virtual display and the session bus (with the file manager's stand-in) of a run; their
// processes join `children`, which the caller stops in reverse order.
export async function startDesktop(root: string, children: Child[]) {
  const display = await startXvfb();
  children.push(display.child);
  const busDir = path.join(root, "bus");
  mkdirSync(busDir);
  giveToTestUser(busDir);
  const sessionBus = await startSessionBus(busDir);
  children.push(...sessionBus.children.reverse());
  return { display, sessionBus };
}

function runFolder(): string {
  // e2e/run gives the suite a fresh file system of its own inside its namespace.
  const given = process.env.KESTRUM_E2E_ROOT;
  const parent = given ?? os.tmpdir();
  const root = mkdtempSync(path.join(parent, "kestrum-e2e-"));
  chmodSync(root, 0o755);
  return root;
}

export default async function setup(project: TestProject) {
  const children: Child[] = [];
  const root = runFolder();
  const stopAll = async () => {
    for (const child of children.reverse()) await child.stop();
    // What the servers said, for a look after a failure.
    writeFileSync(
      path.join(SCREENSHOT_DIR, "servers.log"),
      children.map((child) => `--- ${child.name} ---\n${child.output}\n`).join(""),
    );
    rmSync(root, { recursive: true, force: true });
  };
  try {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const programDir = copyProgramFolder(path.join(root, "program"));
    const ownRulesProgramDir = copyProgramFolder(path.join(root, "program-own-rules"));

    const { display, sessionBus } = await startDesktop(root, children);

    let noPolkitReason: string | null = null;
    if (!testUser.suiteIsRoot) {
      noPolkitReason = "the suite does not run as root";
    } else if (!inPrivateNamespace()) {
      noPolkitReason = "the suite does not run in the private namespace of e2e/run";
    } else {
      const helpers = [programDir, ownRulesProgramDir].map((dir) =>
        path.join(dir, "kestrum-helper"),
      );
      const systemBus = await startSystemBus(helpers, testUser.uid);
      children.push(...systemBus.children.reverse());
    }
    if (noPolkitReason) {
      console.warn(
        `kestrum e2e: no system bus and polkit of the suite's own (${noPolkitReason}); ` +
          "the elevated retry runs the program as the suite's user, and its helper directly.",
      );
    }

    const driver = await startDriver({ ...process.env, DISPLAY: display.name });
    children.push(driver.child);

    const world: World = {
      root,
      programDir,
      ownRulesProgramDir,
      display: display.name,
      driverUrl: driver.url,
      sessionBusAddress: sessionBus.address,
      fileManagerLog: sessionBus.fileManagerLog,
      noPolkitReason,
    };
    project.provide("world", world);
  } catch (error) {
    await stopAll();
    throw error;
  }
  return stopAll;
}
