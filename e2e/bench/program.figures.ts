// The program's own figures, each measured in this one run:
// 1. a scan of the native benchmark's tree through the window, from the click on "Scan" to the
//    list shown, against the same scan through kestrum-bridge (same tree, home and rules);
// 2. on a tree of 20000 locations, the first list render (from the scan's answer reaching the page
//    to the list shown) and the frame times of a scroll from the top of the list to its bottom;
// 3. on trees of 300, 10000 and 50000 small projects, the scan through the window against a whole
//    run of kestrum-bridge with the same scan, its output to /dev/null: the window may take the
//    bridge's time plus 100 ms, or 1.3 times it, whichever is more;
// 4. the peak memory of the window program with its WebKit processes, each process listed; at
//    10000 locations against the same program idle after start-up: at most 150 MB more; beside it
//    the peak of a kestrum-bridge after the same scan, what the engine alone holds.
// The figures become part "program" of the table (report.ts).
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { ProcessPeak } from "./memory";
import { referenceScroll, scrollList } from "./pageProbe";
import { FIGURE_PARTS_DIR } from "./paths";
import { Figures, median, ms, spread } from "./report";
import { prepareCase, ROUNDS, Session, world, type BenchCase } from "./session";
import {
  buildListTree,
  buildScanTree,
  LIST_LOCATIONS,
  PROJECT_COUNTS,
  projectsTree,
} from "./trees";

const figures = new Figures("program");

afterAll(() => {
  figures.save(FIGURE_PARTS_DIR);
});

const mb = (kib: number) => `${(kib / 1024).toFixed(0)} MB`;
const totalKib = (peaks: readonly ProcessPeak[]) =>
  peaks.reduce((sum, peak) => sum + peak.peakKib, 0);
const eachProcess = (peaks: readonly ProcessPeak[]) =>
  peaks
    .filter((peak) => peak.peakKib > 0)
    .map((peak) => `${peak.name} ${(peak.peakKib / 1024).toFixed(0)}`)
    .join(", ");

function recordMemory(label: string, peaks: ProcessPeak[]): void {
  figures.add(label, mb(totalKib(peaks)), null, `${eachProcess(peaks)} (MB)`);
}

describe("a scan of the benchmark tree", () => {
  let benchCase: BenchCase;
  let session: Session;

  beforeAll(async () => {
    benchCase = prepareCase("scan", buildScanTree(path.join(world.root, "scan", "tree")));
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
    benchCase = prepareCase("list", buildListTree(path.join(world.root, "list", "tree")));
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

// What the program holds with nothing found yet: its window, the empty list shown, a little while
// after start-up; the same program and case as the scans of 10000 locations below.
let idleAtTenThousand: ProcessPeak[] | null = null;
const MEMORY_COUNT = 10000;
const MEMORY_GOAL_MB = 150;

for (const count of PROJECT_COUNTS) {
  describe(`a scan of ${count} small projects`, () => {
    let benchCase: BenchCase;
    let session: Session | null = null;

    beforeAll(() => {
      benchCase = prepareCase(
        `projects-${count}`,
        projectsTree(path.join(world.root, "trees"), count),
      );
    });

    // One program at a time: the driver holds one session.
    afterAll(async () => {
      await session?.stop();
    });

    if (count === MEMORY_COUNT) {
      it("measures the program idle after start-up", async () => {
        const idle = await Session.start(benchCase);
        try {
          // The start-up's last work (the page's first frames, the settings read) is done.
          await new Promise((resolve) => setTimeout(resolve, 2000));
          idleAtTenThousand = idle.peaks();
        } finally {
          await idle.stop();
        }
      });
    }

    // A measurement, not a check: the window's time is printed beside its goal, met or not.
    it("measures the scan through the window and through a whole kestrum-bridge run", async () => {
      session = await Session.start(benchCase);
      // Once each untimed: the tree in the cache, the page's code warm; the bridge's answer is read
      // once, to show that both find the same.
      expect(await session.checkedBridgeRun()).toBe(count);
      expect((await session.windowScan()).locations).toBe(count);
      const window: number[] = [];
      const toAnswer: number[] = [];
      const renders: number[] = [];
      const batches: number[] = [];
      const bridge: number[] = [];
      for (let round = 0; round < ROUNDS; round++) {
        const shown = await session.windowScan();
        expect(shown.locations).toBe(count);
        window.push(shown.shown - shown.click);
        toAnswer.push(shown.answer! - shown.click);
        renders.push(shown.shown - shown.answer!);
        batches.push(shown.deliveries);
        bridge.push(await session.bridgeRun());
      }
      const windowMs = median(window);
      const bridgeMs = median(bridge);
      const limit = Math.max(bridgeMs + 100, 1.3 * bridgeMs);
      figures.section(`Scan of ${count} small projects (${count} locations), median of ${ROUNDS}`);
      figures.add(
        "kestrum-bridge: a whole run, its output to /dev/null",
        ms(bridgeMs),
        null,
        spread(bridge),
      );
      figures.add(
        'window: click on "Scan" to the list shown',
        ms(windowMs),
        { text: `<= ${ms(limit)}`, met: windowMs <= limit },
        `${spread(window)}; ${(windowMs / bridgeMs).toFixed(2)} x the bridge's run; ` +
          "goal: the bridge's + 100 ms or 1.3 x it, whichever is more",
      );
      figures.add(
        "  of it: click to the answer in the page",
        ms(median(toAnswer)),
        null,
        spread(toAnswer),
      );
      figures.add("  and the answer to the list shown", ms(median(renders)), null, spread(renders));
      figures.add(
        "  deliveries to the page per scan",
        String(median(batches)),
        null,
        spread(batches),
      );
    });

    it("measures the peak memory before the program ends", async () => {
      expect(session).not.toBeNull();
      const peaks = session!.peaks();
      recordMemory(`peak memory after ${ROUNDS + 1} scans, kestrum + WebKit processes`, peaks);
      if (count !== MEMORY_COUNT) return;
      expect(idleAtTenThousand).not.toBeNull();
      const idle = idleAtTenThousand!;
      recordMemory("  the same program idle after start-up", idle);
      const aboveKib = totalKib(peaks) - totalKib(idle);
      const byProcess = peaks
        .map((peak) => {
          const before = idle.find((other) => other.name === peak.name)?.peakKib ?? 0;
          return `${peak.name} ${((peak.peakKib - before) / 1024).toFixed(0)}`;
        })
        .join(", ");
      // The engine alone: the session's own bridge after the same scan, for where the rest goes.
      await session!.bridge.timedScan([benchCase.tree.projects]);
      figures.add(
        "  kestrum-bridge after the same scan (the engine alone)",
        mb(session!.bridge.peakKib()),
      );
      figures.add(
        `  peak above idle, ${count} locations`,
        mb(aboveKib),
        { text: `<= ${MEMORY_GOAL_MB} MB`, met: aboveKib <= MEMORY_GOAL_MB * 1024 },
        `${byProcess} (MB)`,
      );
    });
  });
}
