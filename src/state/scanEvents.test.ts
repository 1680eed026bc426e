import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanEvent } from "../records";
import { installFakeFrames, type FakeFrames } from "../test/fakeFrames";
import { location } from "../test/locationFixtures";
import { INITIAL_SCAN_STATE, ScanEventBatcher, reduceScanEvents } from "./scanEvents";
import type { ScanState } from "./types";

// A "found" message carries no size yet: its "sizeCalculated" brings it.
const found = (path: string): ScanEvent => ({
  type: "found",
  location: location(path, { size: 0 }),
});
const sized = (path: string, size: number): ScanEvent => ({ type: "sizeCalculated", path, size });
const searching = (path: string, pathsScanned: number): ScanEvent => ({
  type: "searching",
  path,
  pathsScanned,
});

// One message at a time, as a batch of one.
const reduceScanEvent = (state: ScanState, event: ScanEvent) => reduceScanEvents(state, [event]);
const reduce = (events: ScanEvent[], from: ScanState = INITIAL_SCAN_STATE) =>
  events.reduce(reduceScanEvent, from);

// A state in the middle of a scan, with something in every field.
const busy = reduce([
  { type: "started", totalPaths: 7 },
  searching("/a", 3),
  found("/a"),
  sized("/a", 10),
  { type: "error", path: "/x", message: "denied" },
]);

describe("reduceScanEvent", () => {
  it("starts over on 'started', whatever the state held", () => {
    const state = reduceScanEvent(busy, { type: "started", totalPaths: 4 });
    expect(state).toEqual({ ...INITIAL_SCAN_STATE, status: "scanning", totalPaths: 4 });
  });

  it("takes the current path and the count from 'searching' and keeps the phase", () => {
    const completed = reduce([{ type: "completed" }], busy);
    const state = reduceScanEvent(completed, searching("/late", 9));
    expect(state).toMatchObject({ status: "complete", currentPath: "/late", pathsScanned: 9 });
  });

  it("keeps one entry per path: a second 'found' replaces it in its place", () => {
    const later = { ...location("/a"), name: "later" };
    const state = reduce([found("/a"), found("/b"), { type: "found", location: later }]);
    expect([...state.locations.keys()]).toEqual(["/a", "/b"]);
    expect(state.locations.get("/a")).toBe(later);
  });

  it.each([
    ["an announced path", ["/a"], 1],
    ["a path no 'found' announced", [], 0],
  ])("counts a 'sizeCalculated' for %s", (_, paths, entries) => {
    const state = reduce([...paths.map(found), sized("/a", 5), sized("/a", 7)]);
    expect(state).toMatchObject({ status: "sizing", totalSizeFound: 12, sizesCalculated: 2 });
    expect(state.locations.size).toBe(entries);
    if (entries) expect(state.locations.get("/a")?.size).toBe(7);
  });

  it("ends the phase and forgets the current path on 'completed'", () => {
    const state = reduceScanEvent(busy, { type: "completed" });
    expect(state).toMatchObject({ status: "complete", currentPath: null, sizesCalculated: 1 });
  });

  it("appends each 'error', a missing path as none", () => {
    const state = reduce([{ type: "error", path: null, message: "walk failed" }], busy);
    expect(state.errors).toEqual([
      { path: "/x", message: "denied" },
      { path: null, message: "walk failed" },
    ]);
  });

  it("leaves the state as it is for a message of an unknown kind", () => {
    const unknown = { type: "progress", value: 1 } as unknown as ScanEvent;
    expect(reduceScanEvent(busy, unknown)).toBe(busy);
  });

  it("is 'idle' before the first message of a scan", () => {
    expect(INITIAL_SCAN_STATE.status).toBe("idle");
  });
});

describe("reduceScanEvents", () => {
  const batch: ScanEvent[] = [
    found("/b"),
    sized("/b", 3),
    found("/c"),
    { type: "error", path: "/y", message: "gone" },
    searching("/d", 8),
    sized("/c", 4),
  ];

  it("folds a batch into the state that the messages one by one give", () => {
    expect(reduceScanEvents(busy, batch)).toEqual(reduce(batch, busy));
  });

  it("never changes the state it was given", () => {
    const locations = [...busy.locations.entries()];
    const errors = [...busy.errors];
    reduceScanEvents(busy, batch);
    expect([...busy.locations.entries()]).toEqual(locations);
    expect(busy.errors).toEqual(errors);
    expect(busy.locations.get("/a")?.size).toBe(10);
  });
});

describe("ScanEventBatcher", () => {
  let frames: FakeFrames;
  let handovers: ScanEvent[][];
  let batcher: ScanEventBatcher;

  beforeEach(() => {
    frames = installFakeFrames();
    handovers = [];
    batcher = new ScanEventBatcher((events) => handovers.push([...events]));
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("holds the frequent messages until the frame and asks for one frame at most", () => {
    batcher.push(searching("/1", 1));
    batcher.push(sized("/a", 1));
    batcher.push(found("/a"));
    batcher.push(searching("/2", 2));
    batcher.push(found("/b"));
    expect(frames.pending()).toBe(1);
    expect(handovers).toEqual([]);
    frames.runFrame();
    expect(handovers).toEqual([[found("/a"), found("/b"), sized("/a", 1), searching("/2", 2)]]);
  });

  it.each<[string, ScanEvent]>([
    ["completed", { type: "completed" }],
    ["error", { type: "error", path: null, message: "x" }],
    ["started", { type: "started", totalPaths: 1 }],
  ])("hands over what it holds before a '%s' message, at once", (_, event) => {
    batcher.push(found("/a"));
    batcher.push(sized("/a", 5));
    batcher.push(event);
    expect(handovers).toEqual([[found("/a"), sized("/a", 5), event]]);
    frames.runFrame();
    expect(handovers).toHaveLength(1);
  });

  it("applies the held messages before 'completed', which ends the scan", () => {
    let state = reduceScanEvent(INITIAL_SCAN_STATE, { type: "started", totalPaths: 1 });
    const applying = new ScanEventBatcher((events) => (state = reduceScanEvents(state, events)));
    applying.push(found("/a"));
    applying.push(sized("/a", 5));
    applying.push({ type: "completed" });
    expect(state).toMatchObject({ status: "complete", totalSizeFound: 5 });
    expect(state.locations.get("/a")?.size).toBe(5);
  });

  it("on cancel withdraws the frame but keeps what it holds for the next one", () => {
    batcher.push(found("/a"));
    batcher.cancel();
    expect(frames.pending()).toBe(0);
    frames.runFrame();
    expect(handovers).toEqual([]);
    batcher.push(found("/b"));
    expect(frames.pending()).toBe(1);
    frames.runFrame();
    expect(handovers).toEqual([[found("/a"), found("/b")]]);
  });

  it("on flush hands everything over at once and leaves no frame behind", () => {
    batcher.push(found("/a"));
    batcher.flush();
    expect(handovers).toEqual([[found("/a")]]);
    expect(frames.pending()).toBe(0);
    batcher.flush();
    expect(handovers).toHaveLength(1);
  });
});
