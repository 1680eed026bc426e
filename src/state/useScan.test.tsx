import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanResult } from "../records";
import { installFakeFrames, type FakeFrames } from "../test/fakeFrames";
import {
  deferred,
  installFakeShell,
  removeFakeShell,
  type FakeCall,
  type FakeShell,
} from "../test/fakeShell";
import { location } from "../test/locationFixtures";
import { fakeStartUp, renderApp, step } from "../test/renderApp";
import { INITIAL_SCAN_STATE } from "./scanEvents";

let shell: FakeShell;
let frames: FakeFrames;

beforeEach(() => {
  shell = installFakeShell();
  frames = installFakeFrames();
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

const FOUND: ScanResult = {
  locations: [location("/p/node_modules", { size: 300 }), location("/p/target", { size: 200 })],
  parentMap: { "/p/target/debug": "/p/target" },
  otherSizes: { "/p/target": 20 },
};

const PREVIOUS: ScanResult = { locations: [location("/old")], parentMap: {}, otherSizes: {} };

// An app with a previous result and a selection, as before a second scan.
async function appAfterAScan(folders?: string[]) {
  fakeStartUp(shell, folders);
  shell.on("reset_allowed_paths", () => null);
  const view = await renderApp();
  await step(() => view.result.current.app.setScanResult(PREVIOUS));
  await step(() => view.result.current.app.setSelected(new Set(["/old"])));
  await step(() => view.result.current.app.dispatchScanEvent([{ type: "completed" }]));
  return view;
}

describe("runScan", () => {
  it("sends no projectPaths key at all without project folders", async () => {
    const { result } = await appAfterAScan();
    shell.on("scan", () => FOUND);
    await step(() => result.current.scan.runScan());
    const args = shell.callsOf("scan")[0];
    expect(Object.keys(args).sort()).toEqual(["excludePatterns", "maxDepth", "onEvent"]);
    expect(args).toMatchObject({ maxDepth: 5, excludePatterns: [] });
  });

  it("resets the allow-list first, then scans the project folders with live progress", async () => {
    const { result } = await appAfterAScan(["/home/u/a", "/home/u/b"]);
    shell.on("scan", ({ send }) => {
      send({ type: "started", totalPaths: 2 });
      send({ type: "found", location: FOUND.locations[0] });
      send({ type: "sizeCalculated", path: "/p/node_modules", size: 300 });
      return FOUND;
    });
    await step(() => result.current.scan.runScan());

    expect(shell.calls.map((c) => c.cmd).filter((c) => !c.startsWith("plugin:"))).toEqual([
      "init_rules",
      "get_category_metadata",
      "reset_allowed_paths",
      "scan",
    ]);
    expect(shell.callsOf("scan")[0]).toMatchObject({ projectPaths: ["/home/u/a", "/home/u/b"] });
    const { app, scan } = result.current;
    expect(app.scanResult).toEqual(FOUND);
    expect(app.selected.size).toBe(0);
    expect(scan.scanning).toBe(false);
    expect(scan.scanState).toMatchObject({ status: "sizing", totalSizeFound: 300 });
    expect(scan.scanState.locations.get("/p/node_modules")?.size).toBe(300);
    expect(frames.pending()).toBe(0);
  });

  it("is idle until the first message, then applies the held progress once per frame", async () => {
    const { result } = await appAfterAScan();
    const answer = deferred<ScanResult>();
    const calls: FakeCall[] = [];
    shell.on("scan", (call) => {
      calls.push(call);
      return answer.promise;
    });
    await step(() => void result.current.scan.runScan());
    expect(calls).toHaveLength(1);
    expect(result.current.scan).toMatchObject({ scanning: true, scanState: INITIAL_SCAN_STATE });

    await step(() => {
      calls[0].send({ type: "started", totalPaths: 1 });
      calls[0].send({ type: "found", location: FOUND.locations[0] });
      calls[0].send({ type: "found", location: FOUND.locations[1] });
    });
    expect(result.current.scan.scanState).toMatchObject({ status: "scanning", totalPaths: 1 });
    expect(result.current.scan.scanState.locations.size).toBe(0);
    expect(frames.pending()).toBe(1);
    await step(() => frames.runFrame());
    expect(result.current.scan.scanState.locations.size).toBe(2);

    await step(() => answer.resolve(FOUND));
    expect(result.current.scan.scanning).toBe(false);
    expect(result.current.app.scanResult).toBe(FOUND);
  });

  it.each(["reset_allowed_paths", "scan"])(
    "shows the failure of %s and keeps the previous result",
    async (cmd) => {
      const { result } = await appAfterAScan(["/home/u/a"]);
      shell.on("scan", () => FOUND);
      shell.on(cmd, () => {
        throw new Error("Rules not initialized");
      });
      await step(() => result.current.scan.runScan());
      const { app } = result.current;
      expect(app.error).toBe("Rules not initialized");
      expect(app.scanning).toBe(false);
      expect(app.scanResult).toBe(PREVIOUS);
      expect(app.selected.size).toBe(0);
      expect(app.scanState).toBe(INITIAL_SCAN_STATE);
      expect(shell.callsOf("scan")).toHaveLength(cmd === "scan" ? 1 : 0);
    },
  );

  it("clears an earlier error when it starts", async () => {
    const { result } = await appAfterAScan();
    shell.on("scan", () => FOUND);
    await step(() => result.current.app.setError("earlier"));
    await step(() => result.current.scan.runScan());
    expect(result.current.app.error).toBeNull();
  });
});
