// Run on demand with `npm run bench`: the costs that grow with the number of locations.
import { bench, describe } from "vitest";
import type { CacheLocation, RiskLevel, ScanEvent } from "../records";
import { location } from "../test/locationFixtures";
import { planClean, withoutRemoved } from "./cleanResults";
import { filterLocations } from "./filterLocations";
import { INITIAL_SCAN_STATE, reduceScanEvents } from "./scanEvents";

const RISKS: RiskLevel[] = ["LOW", "MEDIUM", "HIGH"];
const COUNT = 50_000;

const locations: CacheLocation[] = Array.from({ length: COUNT }, (_, i) =>
  location(`/home/u/src/project-${i}/node_modules`, {
    risk: RISKS[i % 3],
    size: i * 1024,
    category: i % 2 ? "node" : "rust",
    ...(i % 10 === 0 ? { managedStrategy: "docker", managedOptionId: `option-${i}` } : {}),
  }),
);

const filter = {
  groupBy: "risk" as const,
  sortBy: "size-desc" as const,
  riskLevels: new Set<RiskLevel>(["LOW", "HIGH"]),
  categories: new Set(["node"]),
  minSize: 1024 * 1024,
};

const scanned = reduceScanEvents(
  INITIAL_SCAN_STATE,
  locations.map((location): ScanEvent => ({ type: "found", location })),
);
// One display frame's worth of messages on top of a scan that found 50000 locations.
const frame: ScanEvent[] = locations
  .slice(0, 2_000)
  .map((location): ScanEvent => ({ type: "sizeCalculated", path: location.path, size: 1 }));

const everyPath = locations.map((location) => location.path);

// A whole scan as the page gets it: every "found", then every "sizeCalculated", 500 a frame.
const wholeScan: ScanEvent[][] = [];
const messages: ScanEvent[] = [
  ...locations.map((location): ScanEvent => ({ type: "found", location })),
  ...locations.map((l): ScanEvent => ({ type: "sizeCalculated", path: l.path, size: l.size })),
];
for (let i = 0; i < messages.length; i += 500) wholeScan.push(messages.slice(i, i + 500));

describe(`${COUNT} locations`, () => {
  bench("filter", () => {
    filterLocations(locations, filter);
  });
  bench("apply one frame of 2000 size messages", () => {
    reduceScanEvents(scanned, frame);
  });
  bench("apply a whole scan, 500 messages a frame", () => {
    wholeScan.reduce(reduceScanEvents, INITIAL_SCAN_STATE);
  });
  bench("plan a clean of every location", () => {
    planClean(everyPath, locations);
  });
  bench("drop every removed location", () => {
    withoutRemoved(locations, everyPath);
  });
});
