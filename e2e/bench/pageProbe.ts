// What the benchmark measures inside the page, installed as the test variant's page script
// (KESTRUM_TEST_PAGE_SCRIPT). All times are the page's own clock (performance.now()):
// - for every click on "Scan": the click, the arrival of the scan's answer from the program, and
//   the moment the list was shown (the first frame with its rows, after that frame's rendering);
// - on request, a scroll of the list from top to bottom, one step per display frame, with the
//   time between frames as requestAnimationFrame reports it.
import type { WebDriver } from "selenium-webdriver";

export interface ScanTiming {
  click: number;
  answer: number | null; // when the scan's answer reached the page
  shown: number;
  inDocument: number; // the list's rows were in the document
  frame: number; // the start of the frame that drew them
  locations: number | null; // in the answer
}

export interface ScrollRun {
  frames: number[]; // milliseconds between consecutive frames
  // Frames in which the rows at the middle of the list's box were not drawn yet.
  blankFrames: number;
  scrollHeight: number;
  clientHeight: number;
  // The last row's text at the bottom, to show that the end was reached.
  lastRow: string;
}

export const PAGE_PROBE = `
(() => {
  const bench = (window.__kestrumBench = { scans: [], answers: [], waiting: [], batches: 0 });
  const RECEIVER = "__KESTRUM_BRIDGE__";

  // Every batch the program delivers passes here first; the scan's answer is the one answer
  // that holds a list of locations.
  let real = window[RECEIVER];
  let wrapper;
  const wrap = (value) => {
    real = value;
    wrapper = value && {
      receive(batch) {
        const at = performance.now();
        bench.batches += 1;
        if (Array.isArray(batch)) {
          for (const item of batch) {
            const locations = item && item.ok && item.ok.locations;
            if (typeof item.id === "number" && Array.isArray(locations)) {
              bench.answers.push({ at, locations: locations.length });
              bench.texts = locations.map((l) => \`\${l.name}  \${l.path}  \${l.size}  \${l.description}\`);
            }
          }
        }
        return real.receive(batch);
      },
    };
  };
  wrap(real);
  Object.defineProperty(window, RECEIVER, { configurable: true, get: () => wrapper, set: wrap });

  const listRow = () => document.querySelector("main [data-row]");
  let pending = null;
  const watch = new MutationObserver(() => {
    if (!pending || pending.done) return;
    const rows = listRow();
    if (!pending.left) {
      // The list (if there was one) gives way to the progress view first.
      if (!rows) pending.left = true;
      return;
    }
    if (!rows) return;
    pending.done = true;
    const scan = pending;
    const inDocument = performance.now();
    requestAnimationFrame((frame) =>
      setTimeout(() => {
        const answer = bench.answers.filter((a) => a.at >= scan.click).pop();
        bench.scans.push({
          click: scan.click,
          answer: answer ? answer.at : null,
          shown: performance.now(),
          inDocument,
          frame,
          locations: answer ? answer.locations : null,
        });
        const waiting = bench.waiting;
        bench.waiting = [];
        for (const done of waiting) done(bench.scans);
      }, 0),
    );
  });
  const start = () => {
    watch.observe(document.body, { subtree: true, childList: true });
  };
  if (document.body) start();
  else document.addEventListener("DOMContentLoaded", start);

  document.addEventListener(
    "click",
    (event) => {
      const button = event.target instanceof Element ? event.target.closest("button") : null;
      if (button && button.textContent.trim() === "Scan") {
        pending = { click: performance.now(), left: !listRow(), done: false };
      }
    },
    true,
  );

  // Answers once more than \`count\` scans have ended with the list shown.
  bench.waitForScans = (count, done) => {
    if (bench.scans.length > count) done(bench.scans);
    else bench.waiting.push(() => bench.waitForScans(count, done));
  };

  // The same scroll over a plain box of the same size laid over the list (text lines, nothing
  // else), for \`frames\` frames: what a frame costs this machine's display without the list.
  bench.referenceScroll = (step, count, done) => {
    const list = listRow().closest(".overflow-y-auto");
    const rect = list.getBoundingClientRect();
    const box = document.createElement("div");
    box.style.cssText = \`position:fixed;left:\${rect.left}px;top:\${rect.top}px;width:\${rect.width}px;\` +
      \`height:\${rect.height}px;overflow-y:auto;background:white;z-index:1000\`;
    const inner = document.createElement("div");
    inner.style.cssText = "height:1200000px;position:relative;font:14px sans-serif";
    box.appendChild(inner);
    document.body.appendChild(box);
    const lines = () => {
      inner.textContent = "";
      const first = Math.floor(box.scrollTop / 56);
      for (let i = first; i < first + Math.ceil(box.clientHeight / 56) + 1; i++) {
        const line = document.createElement("div");
        line.style.cssText = \`position:absolute;top:\${i * 56}px;height:56px;left:0;right:0\`;
        line.textContent = \`line \${i}\`;
        inner.appendChild(line);
      }
    };
    box.addEventListener("scroll", lines);
    lines();
    if (step <= 0) step = box.clientHeight;
    const frames = [];
    let last = null;
    const tick = (now) => {
      if (last !== null) frames.push(now - last);
      last = now;
      if (frames.length >= count) {
        box.remove();
        done(frames);
        return;
      }
      box.scrollTop += step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };

  // A change of the list's view: armed before a click, it takes the click's time, the first change
  // of the document inside the main area or the footer after it, the start of the next frame, the
  // moment that frame's style and layout were done, and the moment after it was drawn.
  let change = null;
  bench.changes = [];
  bench.armChange = () => {
    change = { click: null, changed: null, frame: null, laidOut: null, painted: null };
  };
  document.addEventListener(
    "click",
    () => {
      if (change && change.click === null) change.click = performance.now();
    },
    true,
  );
  const changeWatch = new MutationObserver((records) => {
    if (!change || change.click === null || change.changed !== null) return;
    const inView = records.some((record) => {
      const node = record.target.nodeType === 1 ? record.target : record.target.parentElement;
      return node && node.closest("main, footer");
    });
    if (!inView) return;
    const timing = change;
    timing.changed = performance.now();
    requestAnimationFrame((frame) => {
      timing.frame = frame;
      document.body.getBoundingClientRect();
      timing.laidOut = performance.now();
      setTimeout(() => {
        timing.painted = performance.now();
        bench.changes.push(timing);
        const waiting = bench.changeWaiting;
        bench.changeWaiting = [];
        for (const done of waiting) done();
      }, 0);
    });
  });
  bench.changeWaiting = [];
  const watchChanges = () =>
    changeWatch.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  if (document.body) watchChanges();
  else document.addEventListener("DOMContentLoaded", watchChanges);
  // Answers with the armed change once its frame was drawn.
  bench.waitForChange = (done) => {
    const armed = change;
    const answer = () => {
      change = null;
      done(armed);
    };
    if (armed && armed.painted !== null) answer();
    else bench.changeWaiting.push(answer);
  };

  // Whether the rows cover the scroll box's visible part: five points from its top to its bottom,
  // inside its padding, each on a row.
  const covered = (box, rowSelector) => {
    const rect = box.getBoundingClientRect();
    const top = rect.top + 20;
    const span = rect.height - 40;
    for (let i = 0; i < 5; i++) {
      const hit = document.elementFromPoint(rect.left + rect.width / 2, top + (span * i) / 4);
      if (!hit || !hit.closest(rowSelector)) return false;
    }
    return true;
  };

  // The scroll of a list, or of the plain rows below, from the top, \`step\` pixels a frame, to the
  // bottom or for \`count\` frames: the time between frames as requestAnimationFrame reports it,
  // and how many frames showed a band without rows.
  const timedScroll = (box, rowSelector, step, count, finish) => {
    box.scrollTop = 0;
    const frames = [];
    let blankFrames = 0;
    let last = null;
    const tick = (now) => {
      if (last !== null) frames.push(now - last);
      last = now;
      const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
      if (atEnd || (count > 0 && frames.length >= count)) {
        finish({ frames, blankFrames, scrollHeight: box.scrollHeight, clientHeight: box.clientHeight });
        return;
      }
      box.scrollTop += step;
      // What this frame will show: the rows drawn so far at the new position.
      if (!covered(box, rowSelector)) blankFrames += 1;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };

  bench.listScroll = (step, count, done) => {
    const box = listRow().closest(".overflow-y-auto");
    timedScroll(box, "[data-row]", step, count, done);
  };

  // Plain rows over the list's box: as high as the list's item rows, one per location of the
  // latest scan answer, each with the location's texts in one line of plain text, made anew for
  // the visible part and 5 more on each side at every scroll event.
  bench.plainScroll = (step, count, done) => {
    const list = listRow().closest(".overflow-y-auto");
    const rect = list.getBoundingClientRect();
    const texts = bench.texts;
    const box = document.createElement("div");
    box.style.cssText = \`position:fixed;left:\${rect.left}px;top:\${rect.top}px;width:\${rect.width}px;\` +
      \`height:\${rect.height}px;overflow-y:auto;background:white;color:black;z-index:1000\`;
    const inner = document.createElement("div");
    inner.style.cssText = \`height:\${texts.length * 56 + 32}px;position:relative;font:14px sans-serif\`;
    box.appendChild(inner);
    document.body.appendChild(box);
    const lines = () => {
      inner.textContent = "";
      const first = Math.max(0, Math.floor((box.scrollTop - 16) / 56) - 5);
      const last = Math.min(texts.length, first + Math.ceil(box.clientHeight / 56) + 11);
      for (let i = first; i < last; i++) {
        const line = document.createElement("div");
        line.setAttribute("data-plain-row", "");
        line.style.cssText = \`position:absolute;top:\${16 + i * 56}px;height:56px;left:16px;right:16px;white-space:nowrap;overflow:hidden\`;
        line.textContent = texts[i];
        inner.appendChild(line);
      }
    };
    box.addEventListener("scroll", lines);
    lines();
    timedScroll(box, "[data-plain-row]", step, count, (run) => {
      box.remove();
      done(run);
    });
  };

  // A step of 0 is one box height a frame: every frame shows rows that were not there before.
  bench.scroll = (step, count, done) => {
    const box = listRow().closest(".overflow-y-auto");
    if (step <= 0) step = box.clientHeight;
    box.scrollTop = 0;
    const frames = [];
    let blankFrames = 0;
    let last = null;
    const rect = box.getBoundingClientRect();
    const tick = (now) => {
      if (last !== null) {
        frames.push(now - last);
        const middle = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
        if (!middle || !middle.closest("[data-row]")) blankFrames += 1;
      }
      last = now;
      const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
      if (atEnd || (count > 0 && frames.length >= count)) {
        const rows = [...box.querySelectorAll("[data-row]")];
        done({
          frames,
          blankFrames,
          scrollHeight: box.scrollHeight,
          clientHeight: box.clientHeight,
          lastRow: rows.length ? rows[rows.length - 1].innerText.replace(/\\s+/g, " ").trim() : "",
        });
        return;
      }
      box.scrollTop += step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };
})();
`;

export function scanTimings(driver: WebDriver): Promise<ScanTiming[]> {
  return driver.executeScript<ScanTiming[]>("return window.__kestrumBench.scans");
}

// How many batches the program has delivered to this page so far (one script evaluation each).
export function deliveries(driver: WebDriver): Promise<number> {
  return driver.executeScript<number>("return window.__kestrumBench.batches");
}

// Waits until more than `count` scans have ended with the list shown; gives every scan's timing.
export async function waitForScans(driver: WebDriver, count: number): Promise<ScanTiming[]> {
  await driver.manage().setTimeouts({ script: 600000 });
  return driver.executeAsyncScript<ScanTiming[]>(
    "window.__kestrumBench.waitForScans(arguments[0], arguments[arguments.length - 1]);",
    count,
  );
}

// The same scroll over a plain box laid over the list, for `count` frames: their times.
export async function referenceScroll(
  driver: WebDriver,
  step: number,
  count: number,
): Promise<number[]> {
  await driver.manage().setTimeouts({ script: 600000 });
  return driver.executeAsyncScript<number[]>(
    "window.__kestrumBench.referenceScroll(arguments[0], arguments[1], arguments[arguments.length - 1]);",
    step,
    count,
  );
}

// Scrolls the shown list from top to bottom, `step` pixels a frame (0: a box height a frame).
// With `count`, only that many frames from the top.
export async function scrollList(driver: WebDriver, step: number, count = 0): Promise<ScrollRun> {
  await driver.manage().setTimeouts({ script: 600000 });
  return driver.executeAsyncScript<ScrollRun>(
    "window.__kestrumBench.scroll(arguments[0], arguments[1], arguments[arguments.length - 1]);",
    step,
    count,
  );
}

export interface ChangeTiming {
  click: number;
  changed: number; // the first change inside the main area or the footer
  frame: number; // the start of the next frame
  laidOut: number; // that frame's style and layout done
  painted: number; // after that frame was drawn
}

export interface TimedScroll {
  frames: number[];
  blankFrames: number;
  scrollHeight: number;
  clientHeight: number;
}

// Makes the next click the start of a timed change.
export async function armChange(driver: WebDriver): Promise<void> {
  await driver.executeScript("window.__kestrumBench.armChange()");
}

// The armed change, once the frame that shows it was drawn.
export async function waitForChange(driver: WebDriver): Promise<ChangeTiming> {
  await driver.manage().setTimeouts({ script: 60000 });
  return driver.executeAsyncScript<ChangeTiming>(
    "window.__kestrumBench.waitForChange(arguments[arguments.length - 1]);",
  );
}

// The list scrolled from its top, `step` pixels a frame, to its bottom (or for `count` frames).
export async function timedListScroll(
  driver: WebDriver,
  step: number,
  count = 0,
): Promise<TimedScroll> {
  await driver.manage().setTimeouts({ script: 3600000 });
  return driver.executeAsyncScript<TimedScroll>(
    "window.__kestrumBench.listScroll(arguments[0], arguments[1], arguments[arguments.length - 1]);",
    step,
    count,
  );
}

// The same scroll over plain rows of the same height and texts laid over the list.
export async function timedPlainScroll(
  driver: WebDriver,
  step: number,
  count = 0,
): Promise<TimedScroll> {
  await driver.manage().setTimeouts({ script: 3600000 });
  return driver.executeAsyncScript<TimedScroll>(
    "window.__kestrumBench.plainScroll(arguments[0], arguments[1], arguments[arguments.length - 1]);",
    step,
    count,
  );
}
