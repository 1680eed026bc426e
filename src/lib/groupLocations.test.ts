// @vitest-environment node
import { describe, expect, it } from "vitest";
import { location } from "../test/locationFixtures";
import { groupLocations } from "./groupLocations";

const locations = [
  location("/a", { risk: "LOW", size: 5, category: "node_modules", name: "b" }),
  location("/b", { risk: "HIGH", size: 7, category: "browser_caches", name: "a" }),
  location("/c", { risk: "LOW", size: 9, category: "Zed", name: "b" }),
  location("/d", { risk: "LOW", size: 1, category: "node_modules", name: "B" }),
];
const metadata = { node_modules: { name: "Node packages" } };

describe("groupLocations", () => {
  it.each([
    ["size-desc", ["HIGH", "LOW"]],
    ["priority-desc", ["HIGH", "LOW"]],
    ["name", ["HIGH", "LOW"]],
    ["priority-asc", ["LOW", "HIGH"]],
  ] as const)("by risk under %s gives %j", (sortBy, keys) => {
    const groups = groupLocations(locations, "risk", sortBy, {});
    expect(groups.map((g) => g.key)).toEqual(keys);
    expect(groups.map((g) => g.label)).toEqual(keys);
  });

  it("lists each group's locations in the sorted order with their total", () => {
    const [, low] = groupLocations(locations, "risk", "size-desc", {});
    expect(low.locations.map((l) => l.path)).toEqual(["/c", "/a", "/d"]);
    expect(low.totalSize).toBe(15);
  });

  it("orders categories by character code and labels them from the metadata or the id", () => {
    const groups = groupLocations(locations, "category", "size-desc", metadata);
    expect(groups.map((g) => [g.key, g.label])).toEqual([
      ["Zed", "Zed"],
      ["browser_caches", "Browser"],
      ["node_modules", "Node packages"],
    ]);
  });

  it("groups by the exact name, names in character-code order", () => {
    const groups = groupLocations(locations, "name", "size-asc", {});
    expect(groups.map((g) => g.key)).toEqual(["B", "a", "b"]);
    expect(groups[2].locations.map((l) => l.path)).toEqual(["/a", "/c"]);
  });

  it("leaves out empty groups", () => {
    expect(groupLocations([], "risk", "size-desc", {})).toEqual([]);
  });
});
