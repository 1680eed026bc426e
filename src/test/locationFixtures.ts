// Small builders of native records for tests.
import type { CacheLocation, ScanResult } from "../records";

export function location(path: string, fields: Partial<CacheLocation> = {}): CacheLocation {
  return {
    path,
    name: path.split("/").pop() || path,
    risk: "LOW",
    description: "",
    size: 1,
    exists: true,
    requiresElevation: false,
    preserveRoot: false,
    globPattern: false,
    category: "misc",
    ...fields,
  };
}

export function scanResult(
  locations: CacheLocation[],
  parentMap: Record<string, string> = {},
  otherSizes: Record<string, number> = {},
): ScanResult {
  return { locations, parentMap, otherSizes };
}
