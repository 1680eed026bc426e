// The groups of the location list: by risk, by category or by name, each in the chosen order.
import type { CacheLocation, CategoryMetadataMap, RiskLevel } from "../records";
import type { GroupBy, SortBy } from "../state/types";
import { formatCategoryId } from "./format";
import { sortLocations } from "./sortLocations";

interface GroupMembers {
  label: string;
  // Parents and children alike, in sorted order.
  locations: readonly CacheLocation[];
  totalSize: number;
}

// A group knows what it was grouped by, so a risk group's key is a risk.
export type LocationGroup =
  | (GroupMembers & { by: "risk"; key: RiskLevel })
  | (GroupMembers & { by: "category" | "name"; key: string });

const RISKS_HIGH_FIRST: readonly RiskLevel[] = ["HIGH", "MEDIUM", "LOW"];
const RISKS_LOW_FIRST: readonly RiskLevel[] = ["LOW", "MEDIUM", "HIGH"];

export function categoryLabel(id: string, metadata: CategoryMetadataMap): string {
  return Object.hasOwn(metadata, id) ? metadata[id].name : formatCategoryId(id);
}

export function groupLocations(
  locations: readonly CacheLocation[],
  groupBy: GroupBy,
  sortBy: SortBy,
  metadata: CategoryMetadataMap,
): LocationGroup[] {
  return groupSortedLocations(sortLocations(locations, sortBy), groupBy, sortBy, metadata);
}

// The same groups from locations that are already in the order of `sortBy`: the list sorts once
// per order and scan result, and only buckets when the grouping or the filters change.
export function groupSortedLocations(
  sorted: readonly CacheLocation[],
  groupBy: GroupBy,
  sortBy: SortBy,
  metadata: CategoryMetadataMap,
): LocationGroup[] {
  // Risk groups follow the risk order; the others plain character-code order of their keys.
  if (groupBy === "risk") {
    const buckets = bucketsOf(sorted, (location) => location.risk);
    const risks = sortBy === "priority-asc" ? RISKS_LOW_FIRST : RISKS_HIGH_FIRST;
    return risks.flatMap((risk) => {
      const members = buckets.get(risk);
      return members ? [{ by: "risk", key: risk, ...membersOf(risk, members) }] : [];
    });
  }
  const keyOf: (location: CacheLocation) => string =
    groupBy === "category" ? (location) => location.category : (location) => location.name;
  // Keys are unique: `<` alone gives the character-code order.
  return [...bucketsOf(sorted, keyOf)]
    .sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([key, members]) => {
      const label = groupBy === "category" ? categoryLabel(key, metadata) : key;
      return { by: groupBy, key, ...membersOf(label, members) };
    });
}

// The locations by key, each list in the order given.
function bucketsOf<K>(
  locations: readonly CacheLocation[],
  keyOf: (location: CacheLocation) => K,
): Map<K, CacheLocation[]> {
  const buckets = new Map<K, CacheLocation[]>();
  for (const location of locations) {
    const key = keyOf(location);
    const bucket = buckets.get(key);
    if (bucket) bucket.push(location);
    else buckets.set(key, [location]);
  }
  return buckets;
}

function membersOf(label: string, locations: readonly CacheLocation[]): GroupMembers {
  let totalSize = 0;
  for (const location of locations) totalSize += location.size;
  return { label, locations, totalSize };
}
