import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { UpdateInfo } from "../bridge/protocol";
import { installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { fakeStartUp, renderApp, step } from "../test/renderApp";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
  fakeStartUp(shell);
});

afterEach(() => {
  removeFakeShell();
});

const UPDATE: UpdateInfo = {
  rid: 42,
  version: "0.2.0",
  currentVersion: "0.1.0",
  notes: "",
  date: "2026-12-01T00:00:00Z",
};

const fail = (text: string) => () => {
  throw new Error(text);
};

async function appThatChecked(check: () => unknown) {
  shell.on("plugin:updater|check", check);
  const view = await renderApp();
  await step(() => view.result.current.updater.checkForUpdates());
  return view;
}

describe("useUpdater", () => {
  it("offers a found update, and installs it and restarts on request", async () => {
    const view = await appThatChecked(() => UPDATE);
    expect(view.result.current.updater).toMatchObject({
      updateAvailable: true,
      updateVersion: "0.2.0",
      downloading: false,
    });
    // On success the restart never answers: the program is replaced.
    shell.on("plugin:updater|download_and_install", () => null);
    shell.on("plugin:process|restart", () => new Promise(() => {}));
    await step(() => void view.result.current.updater.installUpdate());
    expect(shell.callsOf("plugin:updater|download_and_install")).toEqual([
      { rid: 42, onEvent: { channel: expect.any(Number) } },
    ]);
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(1);
    expect(view.result.current.updater.downloading).toBe(true);
  });

  it.each([
    ["no newer version", () => null],
    ["a failed check", fail("updater not allowed: no endpoint")],
  ])("offers nothing after %s", async (_, check) => {
    const view = await appThatChecked(check);
    expect(view.result.current.updater).toMatchObject({
      updateAvailable: false,
      updateVersion: null,
    });
    await step(() => view.result.current.updater.installUpdate());
    expect(shell.callsOf("plugin:updater|download_and_install")).toEqual([]);
  });

  it.each([
    ["download", { download: fail("signature mismatch"), restart: () => null }, 0],
    ["restart", { download: () => null, restart: fail("restart refused") }, 1],
  ])("goes back to offering the update when the %s fails", async (_, steps, restarts) => {
    const view = await appThatChecked(() => UPDATE);
    shell.on("plugin:updater|download_and_install", steps.download);
    shell.on("plugin:process|restart", steps.restart);
    await step(() => view.result.current.updater.installUpdate());
    expect(view.result.current.updater).toMatchObject({
      updateAvailable: true,
      downloading: false,
    });
    expect(shell.callsOf("plugin:process|restart")).toHaveLength(restarts);
  });

  it("hides a dismissed update for the rest of the run", async () => {
    const view = await appThatChecked(() => UPDATE);
    await step(() => view.result.current.updater.dismissUpdate());
    expect(view.result.current.updater.updateAvailable).toBe(false);
    expect(shell.callsOf("plugin:updater|check")).toHaveLength(1);
  });
});
