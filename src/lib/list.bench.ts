// Run on demand with `npm run bench`: what the location list rebuilds for 50000 locations when it
// is first shown (tree, the order, groups, rows), when the grouping or a filter changes (groups
// from the sorted order, rows), when a row opens (rows) and when the selection changes.
import { bench, describe } from "vitest";
import type { CacheLocation, RiskLevel } from "../records";
import type { GroupBy, SortBy } from "../state/types";
import { location } from "../test/locationFixtures";
import { groupLocations, groupSortedLocations } from "./groupLocations";
import { buildListRows } from "./listRows";
import { indexLocationTree, selectionStateOf } from "./locationTree";
import { inOrderOf, sortLocations } from "./sortLocations";

const RISKS: RiskLevel[] = ["LOW", "MEDIUM", "HIGH"];
const COUNT = 50_000;

// One parent in ten; the nine locations after it are its children.
const locations: CacheLocation[] = [];
const parentMap: Record<string, string> = {};
const otherSizes: Record<string, number> = {};
for (let i = 0; i < COUNT; i++) {
  const parent = i % 10 === 0 ? null : `/home/u/src/project-${i - (i % 10)}`;
  const path = parent ? `${parent}/cache-${i}` : `/home/u/src/project-${i}`;
  if (parent) parentMap[path] = parent;
  else otherSizes[path] = 4096;
  locations.push(
    location(path, {
      name: `cache ${i % 997}`,
      risk: RISKS[i % 3],
      size: ((i * 7919) % 100_000) + 1,
      category: `category_${i % 40}`,
    }),
  );
}
const result = { locations, parentMap, otherSizes };
const tree = indexLocationTree(result);
const none = new Set<string>();
// Every tenth parent open.
const expanded = new Set(locations.filter((_, i) => i % 100 === 0).map((l) => l.path));

function rows(groupBy: GroupBy, sortBy: SortBy) {
  const groups = groupLocations(locations, groupBy, sortBy, {});
  return buildListRows({
    groups,
    childPaths: tree.childPaths,
    nodeByPath: tree.nodeByPath,
    collapsed: none,
    expanded,
    sortBy,
  });
}

const groupsByRisk = groupLocations(locations, "risk", "size-desc", {});
const bySize = sortLocations(locations, "size-desc");
const filtered = locations.filter((l) => l.risk !== "MEDIUM");
const halfSelected = new Set(locations.filter((_, i) => i % 2 === 0).map((l) => l.path));

describe(`${COUNT} locations`, () => {
  bench("index the tree (once per scan result)", () => {
    indexLocationTree(result);
  });
  bench("groups and rows by risk, largest first", () => {
    rows("risk", "size-desc");
  });
  bench("groups and rows by category, risk low first", () => {
    rows("category", "priority-asc");
  });
  bench("groups and rows by name, names in locale order", () => {
    rows("name", "name");
  });
  bench("sort by path (once per order and scan result)", () => {
    sortLocations(locations, "path");
  });
  bench("a new grouping or filter: the sorted order picked and bucketed, rows", () => {
    const groups = groupSortedLocations(inOrderOf(bySize, filtered), "category", "size-desc", {});
    buildListRows({
      groups,
      childPaths: tree.childPaths,
      nodeByPath: tree.nodeByPath,
      collapsed: none,
      expanded,
      sortBy: "size-desc",
    });
  });
  bench("a row opened: rows", () => {
    buildListRows({
      groups: groupsByRisk,
      childPaths: tree.childPaths,
      nodeByPath: tree.nodeByPath,
      collapsed: none,
      expanded,
      sortBy: "size-desc",
    });
  });
  bench("header check boxes after a selection change", () => {
    for (const group of groupsByRisk) {
      selectionStateOf(
        group.locations.map((l) => l.path),
        halfSelected,
      );
    }
  });
});
