import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { location } from "../test/locationFixtures";
import { METADATA, fakeStartUp, fakeStore, renderApp, step } from "../test/renderApp";
import { DEFAULT_FILTER, useApp } from "./AppProvider";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  removeFakeShell();
});

describe("start-up", () => {
  it("loads the rules and the folders together, then the categories, which all pass", async () => {
    const rules = deferred<null>();
    fakeStartUp(shell, ["/home/u/work"]);
    shell.on("init_rules", () => rules.promise);
    const pending = renderApp();
    await vi.waitFor(() => expect(shell.callsOf("plugin:store|get")).toHaveLength(1));
    expect(shell.callsOf("get_category_metadata")).toHaveLength(0);
    rules.resolve(null);
    const { result } = await pending;

    const app = result.current.app;
    expect(app.error).toBeNull();
    expect(app.projectDirectories).toEqual(["/home/u/work"]);
    expect(app.categoryMetadata).toEqual(METADATA);
    expect([...app.availableCategories]).toEqual(["node", "rust"]);
    expect(app.filterState).toEqual({ ...DEFAULT_FILTER, categories: new Set(["node", "rust"]) });
    expect(shell.callsOf("plugin:store|get")[0]).toMatchObject({ key: "projectDirectories" });
    expect(shell.callsOf("plugin:store|load")[0]).toEqual({ path: "settings.json" });
  });

  it.each([
    ["absent", {}],
    ["null", { projectDirectories: null }],
  ])("reads no folders when the stored value is %s", async (_, stored) => {
    fakeStartUp(shell);
    fakeStore(shell, stored);
    const { result } = await renderApp();
    expect(result.current.app.projectDirectories).toEqual([]);
    expect(result.current.app.error).toBeNull();
  });

  it.each(["init_rules", "plugin:store|load", "plugin:store|get", "get_category_metadata"])(
    "shows the failure of %s and applies nothing, yet ends",
    async (cmd) => {
      fakeStartUp(shell, ["/home/u/work"]);
      shell.on(cmd, () => {
        throw new Error(`${cmd} broke`);
      });
      const { result } = await renderApp();
      const app = result.current.app;
      expect(app.error).toBe(`${cmd} broke`);
      expect(app.projectDirectories).toEqual([]);
      expect(app.categoryMetadata).toEqual({});
      expect(app.availableCategories.size).toBe(0);
      expect(app.filterState).toEqual(DEFAULT_FILTER);
    },
  );
});

describe("derived locations", () => {
  const locations = [
    location("/empty", { size: 0, category: "node" }),
    location("/small", { size: 10, category: "node" }),
    location("/high", { size: 500, risk: "HIGH", category: "node" }),
    location("/other", { size: 500, category: "unknown" }),
    location("/rust", { size: 900, category: "rust" }),
  ];

  it("keeps the locations that pass every filter, in order", async () => {
    fakeStartUp(shell);
    const { result } = await renderApp();
    await step(() => result.current.app.setScanResult((r) => ({ ...r, locations })));
    const paths = () => result.current.app.filteredLocations.map((l) => l.path);
    expect(result.current.app.locations).toBe(locations);
    expect(paths()).toEqual(["/small", "/high", "/rust"]);

    await step(() =>
      result.current.app.setFilterState((f) => ({
        ...f,
        riskLevels: new Set(["LOW"]),
        minSize: 10,
      })),
    );
    expect(paths()).toEqual(["/small", "/rust"]);
  });

  it("recomputes the filtered list only when the locations or the filter change", async () => {
    fakeStartUp(shell);
    const { result } = await renderApp();
    await step(() => result.current.app.setScanResult((r) => ({ ...r, locations })));
    const before = result.current.app.filteredLocations;
    await step(() => result.current.app.setError("unrelated"));
    await step(() => result.current.app.setSelected(new Set(["/small"])));
    expect(result.current.app.filteredLocations).toBe(before);
    // Grouping and order do not filter: the list stays, and with it what the views derive from it.
    await step(() =>
      result.current.app.setFilterState((f) => ({ ...f, groupBy: "name", sortBy: "path" })),
    );
    expect(result.current.app.filteredLocations).toBe(before);
    await step(() => result.current.app.setFilterState((f) => ({ ...f, minSize: 1 })));
    expect(result.current.app.filteredLocations).not.toBe(before);
  });
});

it("refuses to be read outside AppProvider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => useApp())).toThrow("useApp must be used within AppProvider");
});
