// @vitest-environment node
import { describe, expect, it } from "vitest";
import { location, scanResult } from "../test/locationFixtures";
import {
  collectLeafPaths,
  indexLocationTree,
  selectionStateOf,
  togglePaths,
  type LocationNode,
} from "./locationTree";

// /p has two children and a remainder; /p/a has a child of its own; /only has only a remainder;
// /orphan's parent is no location; /q is a plain location.
const result = scanResult(
  [
    location("/p", { size: 100, risk: "HIGH", category: "tools" }),
    location("/p/a", { size: 40 }),
    location("/only", { size: 30 }),
    location("/p/a/x", { size: 10 }),
    location("/p/b", { size: 20 }),
    location("/orphan", { size: 5 }),
    location("/q", { size: 3 }),
  ],
  { "/p/a": "/p", "/p/b": "/p", "/p/a/x": "/p/a", "/orphan": "/gone" },
  { "/p": 40, "/only": 30, "/q": 0 },
);

const shape = (node: LocationNode): unknown =>
  node.kind === "virtual"
    ? `~${node.parentPath}`
    : node.children.length === 0
      ? node.location.path
      : { [node.location.path]: node.children.map(shape) };

describe("indexLocationTree", () => {
  it("nests children in result order with a trailing remainder, and drops orphans", () => {
    expect(indexLocationTree(result).roots.map(shape)).toEqual([
      { "/p": [{ "/p/a": ["/p/a/x"] }, "/p/b", "~/p"] },
      { "/only": ["~/only"] },
      "/q",
    ]);
  });

  it("makes the remainder up from its parent", () => {
    const remainder = indexLocationTree(result).nodeByPath.get("/p/__uncategorized__")!;
    expect(remainder).toEqual({
      kind: "virtual",
      parentPath: "/p",
      location: {
        path: "/p/__uncategorized__",
        name: "[uncategorized]",
        description: "Content not covered by specific cache rules",
        size: 40,
        risk: "HIGH",
        category: "tools",
        exists: true,
        requiresElevation: false,
        preserveRoot: false,
        globPattern: false,
      },
    });
  });

  it("looks up every node by path, virtual ones included, orphans not", () => {
    const { nodeByPath } = indexLocationTree(result);
    expect([...nodeByPath.keys()].sort()).toEqual(
      [
        "/p",
        "/p/a",
        "/p/a/x",
        "/p/b",
        "/p/__uncategorized__",
        "/only",
        "/only/__uncategorized__",
        "/q",
      ].sort(),
    );
  });
});

describe("tree selection", () => {
  const { nodeByPath } = indexLocationTree(result);
  const node = (path: string) => nodeByPath.get(path)!;

  it.each([
    ["/p", ["/p/a/x", "/p/b"]],
    ["/p/a", ["/p/a/x"]],
    ["/q", ["/q"]],
    ["/only", []],
    ["/only/__uncategorized__", []],
  ])("the leaves of %s are %j", (path, leaves) => {
    expect(collectLeafPaths(node(path))).toEqual(leaves);
  });

  it.each([
    ["/p", [], "none"],
    ["/p", ["/p/b"], "partial"],
    ["/p", ["/p/b", "/p/a/x"], "all"],
    // The parent's own path is no leaf of it.
    ["/p", ["/p"], "none"],
    ["/only", ["/only"], "none"],
  ] as const)("%s with %j selected is %s", (path, selected, state) => {
    expect(selectionStateOf(collectLeafPaths(node(path)), new Set(selected))).toBe(state);
  });

  it("toggling a parent adds its leaves, or removes them all once all are in", () => {
    const leaves = collectLeafPaths(node("/p"));
    const partly = new Set(["/p/b", "/q"]);
    const all = togglePaths(leaves, partly);
    expect([...all]).toEqual(["/p/b", "/q", "/p/a/x"]);
    expect([...togglePaths(leaves, all)]).toEqual(["/q"]);
    expect([...partly]).toEqual(["/p/b", "/q"]);
  });

  it("a parent whose only child is the remainder selects nothing", () => {
    const selected = togglePaths(collectLeafPaths(node("/only")), new Set());
    expect(selected.size).toBe(0);
  });
});
