// The locations that pass every filter of the filter record, in their order.
import type { CacheLocation } from "../records";
import type { FilterState } from "./types";

export function filterLocations(
  locations: readonly CacheLocation[],
  filter: Pick<FilterState, "riskLevels" | "categories" | "minSize">,
): CacheLocation[] {
  const { riskLevels, categories, minSize } = filter;
  return locations.filter(
    (location) =>
      location.size > 0 &&
      location.size >= minSize &&
      riskLevels.has(location.risk) &&
      categories.has(location.category),
  );
}
