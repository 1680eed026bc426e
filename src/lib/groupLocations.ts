// The groups of the location list: by risk, by category or by name, each in the chosen order.
import type { CacheLocation, CategoryMetadataMap, RiskLevel } from "../records";
import type { GroupBy, SortBy } from "../state/types";
import { formatCategoryId } from "./format";
import { sortLocations } from "./sortLocations";

export interface LocationGroup {
  key: string;
  label: string;
  // Parents and children alike, in sorted order.
  locations: readonly CacheLocation[];
  totalSize: number;
}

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
  const sorted = sortLocations(locations, sortBy);
  const keyOf: (location: CacheLocation) => string =
    groupBy === "risk"
      ? (location) => location.risk
      : groupBy === "category"
        ? (location) => location.category
        : (location) => location.name;

  const buckets = new Map<string, CacheLocation[]>();
  for (const location of sorted) {
    const key = keyOf(location);
    const bucket = buckets.get(key);
    if (bucket) bucket.push(location);
    else buckets.set(key, [location]);
  }

  // Risk groups follow the risk order; the others plain character-code order of their keys.
  const keys =
    groupBy === "risk"
      ? (sortBy === "priority-asc" ? RISKS_LOW_FIRST : RISKS_HIGH_FIRST).filter((risk) =>
          buckets.has(risk),
        )
      : [...buckets.keys()].sort();

  return keys.map((key) => {
    const members = buckets.get(key)!;
    let totalSize = 0;
    for (const location of members) totalSize += location.size;
    return {
      key,
      label: groupBy === "category" ? categoryLabel(key, metadata) : key,
      locations: members,
      totalSize,
    };
  });
}
