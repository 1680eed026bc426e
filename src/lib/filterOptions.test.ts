// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FilterState } from "../state/types";
import {
  countLabel,
  isDefaultFilter,
  minSizeLabel,
  parseMinSizeField,
  toggleKeepingOne,
} from "./filterOptions";

const MB = 1048576;

describe("filter labels", () => {
  it.each([
    [3, 3, "All"],
    [2, 3, "2 selected"],
    [0, 0, "All"],
  ])("%d of %d chosen reads %s", (chosen, available, label) => {
    expect(countLabel(chosen, available)).toBe(label);
  });

  it.each([
    [0, "All"],
    [10 * MB, "10 MB"],
    [1024 * MB, "1024 MB"],
    [250 * MB, "250 MB"],
    [1.5 * MB, "2 MB"],
  ])("minimum size %d reads %s", (minSize, label) => {
    expect(minSizeLabel(minSize)).toBe(label);
  });
});

describe("parseMinSizeField", () => {
  it.each([
    ["250", 250 * MB],
    ["0", 0],
    ["12abc", 12 * MB],
    ["007", 7 * MB],
    ["", null],
    ["abc", null],
    ["-3", null],
  ])("%j gives %s", (text, minSize) => {
    expect(parseMinSizeField(text)).toBe(minSize);
  });
});

describe("toggleKeepingOne", () => {
  it("adds, removes, and never removes the last one", () => {
    const two = new Set(["LOW", "HIGH"]);
    expect([...toggleKeepingOne(two, "MEDIUM")]).toEqual(["LOW", "HIGH", "MEDIUM"]);
    expect([...toggleKeepingOne(two, "LOW")]).toEqual(["HIGH"]);
    const one = new Set(["HIGH"]);
    expect(toggleKeepingOne(one, "HIGH")).toBe(one);
  });
});

describe("isDefaultFilter", () => {
  const available = new Set(["a", "b"]);
  const defaults: FilterState = {
    groupBy: "risk",
    sortBy: "size-desc",
    riskLevels: new Set(["LOW", "MEDIUM", "HIGH"]),
    categories: new Set(),
    minSize: 0,
  };
  const full = { ...defaults, categories: available };

  it.each<[string, Partial<FilterState>, boolean]>([
    ["the defaults with every category", {}, true],
    ["another grouping", { groupBy: "name" }, false],
    ["another order", { sortBy: "path" }, false],
    ["two risks", { riskLevels: new Set(["LOW", "HIGH"]) }, false],
    ["one category fewer", { categories: new Set(["a"]) }, false],
    ["a least size", { minSize: MB }, false],
  ])("%s: %s", (_case, change, isDefault) => {
    expect(isDefaultFilter({ ...full, ...change }, defaults, available)).toBe(isDefault);
  });
});
