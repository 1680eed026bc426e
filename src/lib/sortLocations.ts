// Orders of the location list. Every sort is stable and works on a copy.
import type { CacheLocation } from "../records";
import type { SortBy } from "../state/types";
import { RISK_ORDER } from "./risk";

type Compare = (a: CacheLocation, b: CacheLocation) => number;

// The page's locale-aware comparison, as String.prototype.localeCompare does it, but built once:
// a collator is far cheaper than localeCompare over tens of thousands of names.
let collator: Intl.Collator | undefined;
function compareText(a: string, b: string): number {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}

const largerFirst: Compare = (a, b) => b.size - a.size;
const smallerFirst: Compare = (a, b) => a.size - b.size;
const byName: Compare = (a, b) => compareText(a.name, b.name);
const byPath: Compare = (a, b) => compareText(a.path, b.path);

const LOCATION_ORDER: Readonly<Record<SortBy, Compare>> = {
  "size-desc": largerFirst,
  "size-asc": smallerFirst,
  "priority-desc": (a, b) => RISK_ORDER[a.risk] - RISK_ORDER[b.risk] || largerFirst(a, b),
  // Low risk first, but still the larger ones first within one risk.
  "priority-asc": (a, b) => RISK_ORDER[b.risk] - RISK_ORDER[a.risk] || largerFirst(a, b),
  name: byName,
  path: byPath,
};

// The children of an expanded parent ignore risk: the two risk orders list them larger first.
const CHILD_ORDER: Readonly<Record<SortBy, Compare>> = {
  ...LOCATION_ORDER,
  "priority-desc": largerFirst,
  "priority-asc": largerFirst,
};

export function sortLocations(
  locations: readonly CacheLocation[],
  sortBy: SortBy,
): CacheLocation[] {
  return locations.slice().sort(LOCATION_ORDER[sortBy]);
}

export function sortChildLocations<T extends { location: CacheLocation }>(
  nodes: readonly T[],
  sortBy: SortBy,
): T[] {
  const compare = CHILD_ORDER[sortBy];
  return nodes.slice().sort((a, b) => compare(a.location, b.location));
}

// The locations in each order, each order sorted the first time it is asked for: one sort per
// order and list, however often the choice goes back and forth.
export function sortedOrders(
  locations: readonly CacheLocation[],
): (sortBy: SortBy) => readonly CacheLocation[] {
  const orders = new Map<SortBy, readonly CacheLocation[]>();
  return (sortBy) => {
    let sorted = orders.get(sortBy);
    if (!sorted) {
      sorted = sortLocations(locations, sortBy);
      orders.set(sortBy, sorted);
    }
    return sorted;
  };
}

// The locations of `subset` (some of the locations of `sorted`, the same objects) in the order of
// `sorted`. A stable sort of part of a list orders it as the stable sort of the whole list does, so
// this is `sortLocations(subset)` without the sort.
export function inOrderOf(
  sorted: readonly CacheLocation[],
  subset: readonly CacheLocation[],
): readonly CacheLocation[] {
  if (subset.length === sorted.length) return sorted;
  const kept = new Set(subset);
  return sorted.filter((location) => kept.has(location));
}
