// What every figures file measures with: a case (a tree, a program folder with the tree's rules,
// and a home whose settings name the tree's project folder) and a session of the window program on
// it, with kestrum-bridge beside it on the same tree, home and rules.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { inject } from "vitest";
import { makeCaseHome, type CaseHome } from "../harness/fixtures";
import { button, Page } from "../harness/page";
import { Program, programSearchPath } from "../harness/program";
import { giveToTestUser } from "../harness/testUser";
import { copyProgramFolder } from "../harness/world";
import { Bridge } from "./bridge";
import { processTreePeaks, type ProcessPeak } from "./memory";
import { deliveries, PAGE_PROBE, waitForScans, type ScanTiming } from "./pageProbe";
import { BRIDGE_PROGRAM } from "./paths";
import type { BenchTree } from "./trees";

export const world = inject("world");
// KESTRUM_BENCH_ROUNDS: the rounds of each timed scan.
export const ROUNDS = Math.max(1, Number(process.env.KESTRUM_BENCH_ROUNDS ?? 5));

export interface BenchCase {
  tree: BenchTree;
  caseHome: CaseHome;
  programDir: string;
}

// A case's folder below the run's folder. The tree may lie elsewhere (trees.ts shares its trees
// between the figures files); the case only reads it.
export function prepareCase(name: string, tree: BenchTree): BenchCase {
  const dir = path.join(world.root, name);
  const programDir = copyProgramFolder(path.join(dir, "program"));
  writeFileSync(path.join(programDir, "rules", "cache_rules.yaml"), tree.rules);
  copyFileSync(BRIDGE_PROGRAM, path.join(programDir, "kestrum-bridge"));
  const caseHome = makeCaseHome(path.join(dir, "case"));
  mkdirSync(path.dirname(caseHome.settingsFile), { recursive: true });
  writeFileSync(caseHome.settingsFile, JSON.stringify({ projectDirectories: [tree.projects] }));
  giveToTestUser(caseHome.dir);
  return { tree, caseHome, programDir };
}

// The bridge's environment: what the window program gets (the harness's start script), less the
// display and the buses.
function bridgeEnvironment(caseHome: CaseHome): Record<string, string> {
  return {
    HOME: caseHome.home,
    XDG_DATA_HOME: caseHome.dataDir,
    XDG_CONFIG_HOME: path.join(caseHome.home, ".config"),
    XDG_CACHE_HOME: path.join(caseHome.dir, "xdg-cache"),
    XDG_RUNTIME_DIR: path.join(caseHome.dir, "runtime"),
    LANG: "C.UTF-8",
    PATH: programSearchPath(caseHome),
  };
}

export class Session {
  readonly program: Program;
  readonly page: Page;
  readonly bridge: Bridge;
  readonly benchCase: BenchCase;
  #scans = 0;

  private constructor(benchCase: BenchCase, program: Program, bridge: Bridge) {
    this.benchCase = benchCase;
    this.program = program;
    this.page = new Page(program.driver);
    this.bridge = bridge;
  }

  // The window program on the case, its empty list shown, and a bridge with its rules read.
  static async start(benchCase: BenchCase): Promise<Session> {
    const program = await Program.start(world, benchCase.caseHome, {
      programDir: benchCase.programDir,
      env: { KESTRUM_TEST_PAGE_SCRIPT: PAGE_PROBE },
    });
    const bridge = Bridge.start(
      path.join(benchCase.programDir, "kestrum-bridge"),
      bridgeEnvironment(benchCase.caseHome),
    );
    const session = new Session(benchCase, program, bridge);
    await session.page.waitForText('Click "Scan" to find cache files');
    await bridge.request("init_rules");
    return session;
  }

  // One scan through the window: the click on "Scan", then the list shown again.
  // With the number of deliveries (script evaluations) the program made to the page meanwhile.
  async windowScan(): Promise<ScanTiming & { deliveries: number }> {
    const before = await deliveries(this.program.driver);
    await this.page.click(button("Scan"));
    const scans = await waitForScans(this.program.driver, this.#scans);
    this.#scans = scans.length;
    return {
      ...scans[scans.length - 1],
      deliveries: (await deliveries(this.program.driver)) - before,
    };
  }

  // The same scan through a fresh kestrum-bridge of its own, as a person would time it on the
  // command line: start to end of the whole run, its output thrown away. Checked, the output goes
  // to a file instead, and the run gives the number of locations it answered.
  bridgeRun(): Promise<number> {
    return Bridge.timedRun(
      path.join(this.benchCase.programDir, "kestrum-bridge"),
      bridgeEnvironment(this.benchCase.caseHome),
      [this.benchCase.tree.projects],
    );
  }

  async checkedBridgeRun(): Promise<number> {
    const output = path.join(this.benchCase.caseHome.dir, "bridge-run.out");
    await Bridge.timedRun(
      path.join(this.benchCase.programDir, "kestrum-bridge"),
      bridgeEnvironment(this.benchCase.caseHome),
      [this.benchCase.tree.projects],
      output,
    );
    return Bridge.answeredLocations(output);
  }

  // The program and its WebKit processes, read before the program ends.
  peaks(): ProcessPeak[] {
    return processTreePeaks(this.program.pid);
  }

  async stop(): Promise<void> {
    await this.bridge.close();
    await this.program.stop();
  }
}
