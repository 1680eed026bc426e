// The shared state's records and what the store hands out. The store itself is AppProvider
// (src/state/AppProvider.tsx), read through useApp.
import type {
  CacheLocation,
  CategoryMetadataMap,
  RiskLevel,
  ScanEvent,
  ScanResult,
} from "../records";

export type GroupBy = "risk" | "category" | "name";
export type SortBy = "size-desc" | "size-asc" | "priority-desc" | "priority-asc" | "name" | "path";

export interface FilterState {
  groupBy: GroupBy;
  sortBy: SortBy;
  riskLevels: ReadonlySet<RiskLevel>;
  categories: ReadonlySet<string>;
  minSize: number;
}

export type ScanStatus = "idle" | "scanning" | "sizing" | "complete";

export interface ScanState {
  status: ScanStatus;
  totalPaths: number;
  pathsScanned: number;
  currentPath: string | null;
  // Insertion order is the order of the "found" messages.
  locations: ReadonlyMap<string, CacheLocation>;
  totalSizeFound: number;
  sizesCalculated: number;
  errors: ReadonlyArray<{ path: string | null; message: string }>;
}

export interface AppContextValue {
  scanResult: ScanResult;
  // Insertion order is kept: the clean walks the selection in that order.
  selected: ReadonlySet<string>;
  scanning: boolean;
  cleaning: boolean;
  initialized: boolean;
  error: string | null;
  projectDirectories: readonly string[];
  filterState: FilterState;
  categoryMetadata: CategoryMetadataMap;
  availableCategories: ReadonlySet<string>;
  scanState: ScanState;

  // Derived on every change of the locations or the filter.
  locations: readonly CacheLocation[];
  filteredLocations: readonly CacheLocation[];

  setScanResult: (result: ScanResult | ((previous: ScanResult) => ScanResult)) => void;
  setSelected: (
    selected: ReadonlySet<string> | ((previous: ReadonlySet<string>) => ReadonlySet<string>),
  ) => void;
  setScanning: (scanning: boolean) => void;
  setCleaning: (cleaning: boolean) => void;
  setError: (error: string | null) => void;
  setFilterState: (filter: FilterState | ((previous: FilterState) => FilterState)) => void;
  addProjectDirectory: (path: string) => void;
  removeProjectDirectory: (path: string) => Promise<void>;
  // Applies the scan messages in the order given, all in one state update: the scan flow's
  // batcher hands over a display frame's worth at a time.
  dispatchScanEvent: (events: readonly ScanEvent[]) => void;
  resetScanState: () => void;
}
