// The program's own figures, each measured in this one run:
// 1. a scan of the native benchmark's tree through the window, from the click on "Scan" to the
//    list shown, against the same scan through kestrum-bridge (same tree, home and rules);
// 2. on a tree of 20000 locations, the first list render (from the scan's answer reaching the page
//    to the list shown) and the frame times of a scroll from the top of the list to its bottom;
// 3. the peak memory of the window program with its WebKit processes.
// The table goes to build/bench/program-figures.txt, which e2e/bench/run prints.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { makeCaseHome, type CaseHome } from "../harness/fixtures";
import { button, Page } from "../harness/page";
import { Program, programSearchPath } from "../harness/program";
import { giveToTestUser } from "../harness/testUser";
import { copyProgramFolder } from "../harness/world";
import { Bridge } from "./bridge";
import { processTreePeaks, type ProcessPeak } from "./memory";
import {
  deliveries,
  PAGE_PROBE,
  referenceScroll,
  scrollList,
  waitForScans,
  type ScanTiming,
} from "./pageProbe";
import { BRIDGE_PROGRAM, FIGURES_FILE } from "./paths";
import { Figures, median } from "./report";
import { buildListTree, buildScanTree, LIST_LOCATIONS, type BenchTree } from "./trees";

const world = inject("world");
const ROUNDS = Math.max(1, Number(process.env.KESTRUM_BENCH_ROUNDS ?? 5));
const figures = new Figures();

interface BenchCase {
  tree: BenchTree;
  caseHome: CaseHome;
  programDir: string;
}

// A case's folder: the tree, the program's folder with the tree's rules (and the bridge beside the
// window program, so that both read the same rules file), and a home whose settings name the
// tree's project folder.
function prepareCase(name: string, build: (root: string) => BenchTree): BenchCase {
  const dir = path.join(world.root, name);
  const tree = build(path.join(dir, "tree"));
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

class Session {
  readonly program: Program;
  readonly page: Page;
  readonly bridge: Bridge;
  #scans = 0;

  private constructor(program: Program, bridge: Bridge) {
    this.program = program;
    this.page = new Page(program.driver);
    this.bridge = bridge;
  }

  static async start(benchCase: BenchCase): Promise<Session> {
    const program = await Program.start(world, benchCase.caseHome, {
      programDir: benchCase.programDir,
      env: { KESTRUM_TEST_PAGE_SCRIPT: PAGE_PROBE },
    });
    const bridge = Bridge.start(
      path.join(benchCase.programDir, "kestrum-bridge"),
      bridgeEnvironment(benchCase.caseHome),
    );
    const session = new Session(program, bridge);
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

  // The program and its WebKit processes, read before the program ends.
  peaks(): ProcessPeak[] {
    return processTreePeaks(this.program.pid);
  }

  async stop(): Promise<void> {
    await this.bridge.close();
    await this.program.stop();
  }
}

afterAll(() => {
  mkdirSync(path.dirname(FIGURES_FILE), { recursive: true });
  writeFileSync(FIGURES_FILE, figures.table());
});

function recordMemory(label: string, peaks: ProcessPeak[]): void {
  const total = peaks.reduce((sum, peak) => sum + peak.peakKib, 0);
  const parts = peaks
    .filter((peak) => peak.peakKib > 0)
    .map((peak) => `${peak.name} ${(peak.peakKib / 1024).toFixed(0)}`)
    .join(", ");
  figures.add(label, `${(total / 1024).toFixed(0)} MB`, null, `${parts} (MB)`);
}

describe("a scan of the benchmark tree", () => {
  let benchCase: BenchCase;
  let session: Session;

  beforeAll(async () => {
    benchCase = prepareCase("scan", buildScanTree);
    session = await Session.start(benchCase);
  });

  // One program at a time: the driver holds one session.
  afterAll(async () => {
    await session?.stop();
  });

  // A measurement, not a check: the ratio is printed beside its goal, met or not.
  it("measures the scan through the window and through kestrum-bridge", async () => {
    const projects = [benchCase.tree.projects];
    // Once each untimed: the tree in the cache, the page's code warm.
    await session.windowScan();
    await session.bridge.timedScan(projects);
    const window: number[] = [];
    const toAnswer: number[] = [];
    const renders: number[] = [];
    const scripts: number[] = [];
    const batches: number[] = [];
    const bridge: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      const shown = await session.windowScan();
      expect(shown.locations).toBe(benchCase.tree.locations);
      window.push(shown.shown - shown.click);
      toAnswer.push(shown.answer! - shown.click);
      renders.push(shown.shown - shown.answer!);
      scripts.push(shown.inDocument - shown.answer!);
      batches.push(shown.deliveries);
      const scanned = await session.bridge.timedScan(projects);
      expect(scanned.locations).toBe(benchCase.tree.locations);
      bridge.push(scanned.ms);
    }
    const ratio = median(window) / median(bridge);
    figures.section(
      `Scan of the benchmark tree (${benchCase.tree.locations} locations), median of ${ROUNDS}`,
    );
    figures.add(
      'window: click on "Scan" to the list shown',
      ms(median(window)),
      null,
      spread(window),
    );
    figures.add(
      "  of it: click to the answer in the page",
      ms(median(toAnswer)),
      null,
      spread(toAnswer),
    );
    figures.add(
      "  and the answer to the list shown",
      ms(median(renders)),
      null,
      `${spread(renders)}; the page's script ${ms(median(scripts))} of it`,
    );
    figures.add(
      "  deliveries to the page per scan",
      String(median(batches)),
      null,
      spread(batches),
    );
    figures.add("kestrum-bridge: request to answer", ms(median(bridge)), null, spread(bridge));
    figures.add("window / bridge", `${ratio.toFixed(2)} x`, {
      text: "<= 1.30 x",
      met: ratio <= 1.3,
    });
  });

  it("measures the peak memory before the program ends", () => {
    recordMemory("peak memory, kestrum + WebKit processes", session.peaks());
  });
});

describe("a list of 20000 locations", () => {
  let benchCase: BenchCase;
  let session: Session;

  beforeAll(async () => {
    benchCase = prepareCase("list", buildListTree);
    expect(benchCase.tree.locations).toBe(LIST_LOCATIONS);
    session = await Session.start(benchCase);
  });

  // One program at a time: the driver holds one session.
  afterAll(async () => {
    await session?.stop();
  });

  it("measures the first list render and a scroll from top to bottom", async () => {
    const renders: number[] = [];
    const scripts: number[] = [];
    const toAnswer: number[] = [];
    const clicks: number[] = [];
    const bridge: number[] = [];
    const rounds = Math.max(1, Math.ceil(ROUNDS / 2));
    figures.section(`List of ${LIST_LOCATIONS} locations, median of ${rounds}`);
    for (let round = 0; round < rounds; round++) {
      const shown = await session.windowScan();
      expect(shown.locations).toBe(LIST_LOCATIONS);
      expect(shown.answer).not.toBeNull();
      toAnswer.push(shown.answer! - shown.click);
      renders.push(shown.shown - shown.answer!);
      scripts.push(shown.inDocument - shown.answer!);
      clicks.push(shown.shown - shown.click);
      const scanned = await session.bridge.timedScan([benchCase.tree.projects]);
      expect(scanned.locations).toBe(LIST_LOCATIONS);
      bridge.push(scanned.ms);
      if (round === 0) {
        // The first list of this page: nothing was drawn before it.
        figures.add("first list render of the page (answer to list shown)", ms(renders[0]));
      }
    }
    figures.add(
      "list render (answer to list shown)",
      ms(median(renders)),
      null,
      `${spread(renders)}; the page's script ${ms(median(scripts))} of it`,
    );
    figures.add(
      'window: click on "Scan" to the list shown',
      ms(median(clicks)),
      null,
      spread(clicks),
    );
    figures.add(
      "  of it: click to the answer in the page",
      ms(median(toAnswer)),
      null,
      spread(toAnswer),
    );
    figures.add("kestrum-bridge: request to answer", ms(median(bridge)), null, spread(bridge));

    const scroll = await scrollList(session.program.driver, 0);
    expect(scroll.lastRow).not.toBe("");
    const frame = median(scroll.frames);
    const worst = Math.max(...scroll.frames);
    figures.add(
      `scroll top to bottom, ${scroll.frames.length} frames of ${scroll.clientHeight} px: median frame`,
      ms(frame, 1),
      { text: "< 17 ms", met: frame < 17 },
    );
    figures.add(
      "  worst frame",
      ms(worst, 1),
      null,
      `${scroll.blankFrames} frames without rows drawn`,
    );
    // As a mouse wheel scrolls: two rows a frame, for 300 frames from the top.
    const wheel = await scrollList(session.program.driver, 112, 300);
    figures.add(
      "  two rows a frame (a mouse wheel), 300 frames: median frame",
      ms(median(wheel.frames), 1),
      null,
      `worst ${ms(Math.max(...wheel.frames), 1)}`,
    );
    // What a frame costs here without the list: the same steps over a plain box of text lines.
    const plain = await referenceScroll(session.program.driver, 0, 300);
    figures.add(
      "  the same scroll over plain text lines: median frame",
      ms(median(plain), 1),
      null,
      `worst ${ms(Math.max(...plain), 1)}`,
    );
  });

  it("measures the peak memory before the program ends", () => {
    recordMemory("peak memory, kestrum + WebKit processes", session.peaks());
  });
});

const ms = (value: number, digits = 0) => `${value.toFixed(digits)} ms`;
const spread = (values: number[]) =>
  `min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)}`;
