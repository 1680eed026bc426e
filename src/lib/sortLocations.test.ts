// @vitest-environment node
import { describe, expect, it } from "vitest";
import { location } from "../test/locationFixtures";
import type { SortBy } from "../state/types";
import { inOrderOf, sortChildLocations, sortedOrders, sortLocations } from "./sortLocations";

const locations = [
  location("/l-small", { risk: "LOW", size: 10, name: "beta" }),
  location("/h-small", { risk: "HIGH", size: 20, name: "Alpha" }),
  location("/l-big", { risk: "LOW", size: 300, name: "alpha" }),
  location("/m", { risk: "MEDIUM", size: 20, name: "Émile" }),
  location("/h-big", { risk: "HIGH", size: 200, name: "zeta" }),
];
const paths = (list: { path: string }[]) => list.map((l) => l.path);

describe("sortLocations", () => {
  it.each<[SortBy, string[]]>([
    ["size-desc", ["/l-big", "/h-big", "/h-small", "/m", "/l-small"]],
    ["size-asc", ["/l-small", "/h-small", "/m", "/h-big", "/l-big"]],
    ["priority-desc", ["/h-big", "/h-small", "/m", "/l-big", "/l-small"]],
    // Low risks first, but the larger one first within a risk.
    ["priority-asc", ["/l-big", "/l-small", "/m", "/h-big", "/h-small"]],
    ["path", ["/h-big", "/h-small", "/l-big", "/l-small", "/m"]],
  ])("%s", (sortBy, order) => {
    expect(paths(sortLocations(locations, sortBy))).toEqual(order);
  });

  it("compares names as the page's locale does, not by character code", () => {
    const names = sortLocations(locations, "name").map((l) => l.name);
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b)));
    expect(names.indexOf("Émile")).toBeLessThan(names.indexOf("zeta"));
  });

  it("keeps equal items in their order and leaves the input alone", () => {
    const same = [location("/1"), location("/2"), location("/3")];
    const input = [...same];
    expect(paths(sortLocations(same, "size-desc"))).toEqual(["/1", "/2", "/3"]);
    expect(paths(sortLocations(same, "priority-asc"))).toEqual(["/1", "/2", "/3"]);
    expect(same).toEqual(input);
  });
});

describe("sortChildLocations", () => {
  it("orders children larger first under both risk orders", () => {
    const nodes = locations.map((l) => ({ location: l }));
    const order = ["/l-big", "/h-big", "/h-small", "/m", "/l-small"];
    expect(paths(sortChildLocations(nodes, "priority-asc").map((n) => n.location))).toEqual(order);
    expect(paths(sortChildLocations(nodes, "priority-desc").map((n) => n.location))).toEqual(order);
  });
});

describe("sorted once per order", () => {
  const SORTS: SortBy[] = [
    "size-desc",
    "size-asc",
    "priority-desc",
    "priority-asc",
    "name",
    "path",
  ];
  // Ties in size, risk and name, so that only a stable order gives the same answer twice.
  const tied = [
    ...locations,
    location("/tie-1", { risk: "LOW", size: 20, name: "beta" }),
    location("/tie-2", { risk: "HIGH", size: 20, name: "beta" }),
  ];

  it.each(SORTS)("picks any part of the list in the order of %s", (sortBy) => {
    const sorted = sortedOrders(tied)(sortBy);
    expect(sorted).toEqual(sortLocations(tied, sortBy));
    for (const subset of [tied.filter((_, i) => i % 2 === 0), tied.slice(2), tied.slice(0, 1), []])
      expect(paths([...inOrderOf(sorted, subset)])).toEqual(paths(sortLocations(subset, sortBy)));
  });

  it("sorts an order only the first time it is asked for", () => {
    const orders = sortedOrders(tied);
    const first = orders("name");
    orders("size-asc");
    expect(orders("name")).toBe(first);
  });
});
