// The list's own figures, at 300, 10000 and 50000 locations of small projects:
// 1. every change of the list's view (group, sort, risk, category, minimum size, "Reset All",
//    expanding a parent, a header's check box, "Select All"), from the click to the end of the
//    first frame drawn after the list changed: at most 100 ms at 10000 locations, 250 ms at 50000;
// 2. a scroll of the list from top to bottom, two rows a frame, against the same scroll over plain
//    rows of the same height and texts in the same page: the median frame at most 1.25 times the
//    plain one, the 95th percentile at most 1.5 times, and no frame with a band without rows.
// The figures become part "list" of the table (report.ts).
//
// The trees are the shared projects trees (trees.ts), with a cache folder of the case's own beside
// them: a parent of two locations with a remainder, the largest locations of the list, so that a
// parent to expand stands at its top.
import { closeSync, ftruncateSync, mkdirSync, openSync } from "node:fs";
import path from "node:path";
import type { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { button, checkbox, choice, filterButton, type Page } from "../harness/page";
import { waitFor } from "../harness/processes";
import {
  armChange,
  timedListScroll,
  timedPlainScroll,
  waitForChange,
  type ChangeTiming,
} from "./pageProbe";
import { FIGURE_PARTS_DIR } from "./paths";
import { Figures, median, ms, percentile } from "./report";
import { prepareCase, ROUNDS, Session, world } from "./session";
import { PROJECT_COUNTS, projectsTree, type BenchTree } from "./trees";

// Frames of each scroll (KESTRUM_BENCH_SCROLL_FRAMES): 0, the default, scrolls from top to bottom.
const SCROLL_FRAMES = Math.max(0, Number(process.env.KESTRUM_BENCH_SCROLL_FRAMES ?? 0));
const figures = new Figures("list");

afterAll(() => {
  figures.save(FIGURE_PARTS_DIR);
});

// One folder with one sparse file of the given logical length.
function folderWithFile(folder: string, file: string, length: number): void {
  mkdirSync(folder, { recursive: true });
  const fd = openSync(path.join(folder, file), "w");
  ftruncateSync(fd, length);
  closeSync(fd);
}

// The shared tree of `count` projects, and a cache folder below `dir` with its rules.
function treeWithParent(dir: string, count: number): BenchTree {
  const tree = projectsTree(path.join(world.root, "trees"), count);
  const cache = path.join(dir, "cache");
  folderWithFile(path.join(cache, "downloads"), "archive.tgz", 3_000_000_000);
  folderWithFile(path.join(cache, "thumbnails"), "a.png", 2_000_000_000);
  folderWithFile(path.join(cache, "other"), "state.db", 1_000_000_000);
  const cacheRule = (rulePath: string, name: string, description: string) => ({
    path: rulePath,
    name,
    risk: "LOW",
    description,
  });
  const rules = {
    ...(JSON.parse(tree.rules) as object),
    bench: {
      name: "Bench",
      description: "Caches of the benchmark's tree",
      rules: [
        {
          ...cacheRule(cache, "Bench cache", "Everything below the cache folder"),
          recursive_scan: true,
        },
        cacheRule(path.join(cache, "downloads"), "Downloads", "Downloaded archives"),
        cacheRule(path.join(cache, "thumbnails"), "Thumbnails", "Image previews"),
      ],
    },
  };
  return {
    ...tree,
    rules: JSON.stringify(rules, null, 2) + "\n",
    locations: tree.locations + 3,
  };
}

const FIRST_CHANGE = '"Group:" a new choice';

// The goal of a change at this many locations, if the list has one there.
function changeGoal(locations: number): number | null {
  if (locations >= 50000) return 250;
  if (locations >= 10000) return 100;
  return null;
}

for (const size of PROJECT_COUNTS) {
  describe(`a list of ${size} projects`, () => {
    let session: Session;
    let page: Page;
    let locations = 0;

    beforeAll(async () => {
      const name = `list-${size}`;
      const tree = treeWithParent(path.join(world.root, name), size);
      session = await Session.start(prepareCase(name, tree));
      page = session.page;
      const scan = await session.windowScan();
      expect(scan.locations).toBe(tree.locations);
      locations = tree.locations;
    });

    // One program at a time: the driver holds one session.
    afterAll(async () => {
      await session?.stop();
    });

    // Clicks `target` as the start of a timed change, and waits until the page has settled.
    async function timed(target: By): Promise<ChangeTiming> {
      await armChange(session.program.driver);
      await page.click(target);
      const timing = await waitForChange(session.program.driver).catch(async (error: Error) => {
        await page.screenshot(`bench-list-${size}-no-change`);
        throw error;
      });
      await settled();
      return timing;
    }

    // Opens a filter's dropdown and waits until it has faded in, so that a click meets its choices.
    async function openFilter(caption: string): Promise<void> {
      await page.click(filterButton(caption));
      await settled();
    }

    async function settled(): Promise<void> {
      await waitFor("the page to settle", () =>
        session.program.driver.executeScript<boolean>(
          'return !document.querySelector("[data-transition], [data-enter], [data-leave]")',
        ),
      );
      await page.frames();
    }

    // Its button closes an open dropdown wherever the focus is (a "Reset" that turned disabled
    // leaves it nowhere, and Escape then reaches no dropdown).
    async function closeFilter(caption: string): Promise<void> {
      await page.click(filterButton(caption));
      await settled();
    }

    const goal = () => changeGoal(locations);
    const record = (label: string, timings: ChangeTiming[]) => {
      const total = timings.map((t) => t.painted - t.click);
      const script = timings.map((t) => t.changed - t.click);
      const layout = timings.map((t) => t.laidOut - t.frame);
      const paint = timings.map((t) => t.painted - t.laidOut);
      const value = median(total);
      const limit = goal();
      figures.add(
        label,
        ms(value),
        limit === null ? null : { text: `<= ${limit} ms`, met: value <= limit },
        `max ${ms(Math.max(...total))}; to the change ${ms(median(script))}, ` +
          `style and layout ${ms(median(layout))}, paint ${ms(median(paint))}`,
      );
    };

    // Each change measured `ROUNDS` times: `act` makes one round of timed changes.
    const measure = (label: string, act: () => Promise<ChangeTiming[]>) =>
      it(`measures ${label}`, async () => {
        if (label === FIRST_CHANGE)
          figures.section(
            `${locations} locations: click to the end of the first frame after the change, ` +
              `median of ${ROUNDS}`,
          );
        const timings: ChangeTiming[] = [];
        for (let round = 0; round < ROUNDS; round++) timings.push(...(await act()));
        record(label, timings);
      });

    const choose = async (caption: string, labels: readonly string[]) => {
      const out: ChangeTiming[] = [];
      for (const label of labels) {
        await openFilter(caption);
        out.push(await timed(choice(label)));
      }
      return out;
    };
    // A filter whose dropdown stays open: `targets` clicked in it one after the other.
    const inOpenFilter = async (caption: string, targets: readonly By[]) => {
      await openFilter(caption);
      const out: ChangeTiming[] = [];
      for (const target of targets) out.push(await timed(target));
      await closeFilter(caption);
      return out;
    };

    measure(FIRST_CHANGE, () => choose("Group:", ["Category", "Name", "Risk"]));
    // Each a change that the first rows show (under "Name (A-Z)" the projects keep the scan's order,
    // all named alike: the same rows as "Size (largest)").
    measure('"Sort:" a new choice', () =>
      choose("Sort:", ["Path (A-Z)", "Size (smallest)", "Size (largest)"]),
    );
    measure('"Risk:" a risk off and on', () =>
      inOpenFilter("Risk:", [checkbox("Low Risk"), checkbox("Low Risk")]),
    );
    measure('"Category:" a category off and on', () =>
      inOpenFilter("Category:", [checkbox("Project Artifacts"), checkbox("Project Artifacts")]),
    );
    measure('"Minimum size:" 10 MB and back', () =>
      inOpenFilter("Minimum size:", [choice("10 MB"), button("Reset")]),
    );
    measure('"Reset All"', async () => {
      await openFilter("Group:");
      await page.click(choice("Name"));
      await settled();
      return [await timed(button("Reset All"))];
    });
    measure("expanding a parent, and closing it", async () => [
      await timed(button("Expand Bench cache")),
      await timed(button("Collapse Bench cache")),
    ]);
    measure("a header's check box on and off", async () => [
      await timed(checkbox("Select every location in Low Risk")),
      await timed(checkbox("Select every location in Low Risk")),
    ]);
    measure('"Select All" and "Deselect All"', async () => [
      await timed(button("Select All")),
      await timed(button("Deselect All")),
    ]);

    it("measures a scroll from top to bottom against plain rows", async () => {
      const step = 112;
      const list = await timedListScroll(session.program.driver, step, SCROLL_FRAMES);
      const plain = await timedPlainScroll(session.program.driver, step, list.frames.length);
      const ratio = median(list.frames) / median(plain.frames);
      const tail = percentile(list.frames, 0.95) / percentile(plain.frames, 0.95);
      figures.section(
        `${locations} locations: scroll, two rows a frame, ${list.frames.length} frames` +
          (SCROLL_FRAMES ? "" : " (top to bottom)"),
      );
      figures.add(
        "median frame: the list / plain rows",
        `${ratio.toFixed(2)} x`,
        { text: "<= 1.25 x", met: ratio <= 1.25 },
        `${ms(median(list.frames), 1)} / ${ms(median(plain.frames), 1)}`,
      );
      figures.add(
        "95th percentile: the list / plain rows",
        `${tail.toFixed(2)} x`,
        { text: "<= 1.5 x", met: tail <= 1.5 },
        `${ms(percentile(list.frames, 0.95), 1)} / ${ms(percentile(plain.frames, 0.95), 1)}`,
      );
      figures.add(
        "frames with a band without rows",
        String(list.blankFrames),
        { text: "0", met: list.blankFrames === 0 },
        `plain rows: ${plain.blankFrames}`,
      );
    });
  });
}
