// The page's one store of shared state, read through `useApp`. It runs the start-up once, when it is
// first shown, and derives `locations` and `filteredLocations` from the scan result and the filter.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import type { CategoryMetadataMap, ScanEvent, ScanResult } from "../records";
import { filterLocations } from "./filterLocations";
import { ProjectFolders } from "./projectDirectories";
import { INITIAL_SCAN_STATE, reduceScanEvents } from "./scanEvents";
import { startUp } from "./startUp";
import type { AppContextValue, FilterState, ScanState } from "./types";

export const DEFAULT_FILTER: FilterState = {
  groupBy: "risk",
  sortBy: "size-desc",
  riskLevels: new Set(["LOW", "MEDIUM", "HIGH"]),
  categories: new Set(),
  minSize: 0,
};

const EMPTY_SCAN_RESULT: ScanResult = { locations: [], parentMap: {}, otherSizes: {} };

const AppContext = createContext<AppContextValue | null>(null);

export function AppProvider({ children }: { children: ReactNode }) {
  const [scanResult, setScanResult] = useState<ScanResult>(EMPTY_SCAN_RESULT);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [scanning, setScanning] = useState(false);
  const [cleaning, setCleaning] = useState(false);
  const [initialized, setInitialized] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [projectDirectories, setProjectDirectories] = useState<readonly string[]>([]);
  const [filterState, setFilterState] = useState<FilterState>(DEFAULT_FILTER);
  const [categoryMetadata, setCategoryMetadata] = useState<CategoryMetadataMap>({});
  const [availableCategories, setAvailableCategories] = useState<ReadonlySet<string>>(
    () => new Set(),
  );
  const [scanState, setScanState] = useState<ScanState>(INITIAL_SCAN_STATE);
  const [folders] = useState(() => new ProjectFolders(setProjectDirectories));

  const dispatchScanEvent = useCallback(
    (events: readonly ScanEvent[]) => setScanState((state) => reduceScanEvents(state, events)),
    [],
  );
  const resetScanState = useCallback(() => setScanState(INITIAL_SCAN_STATE), []);
  const addProjectDirectory = useCallback((path: string) => folders.add(path), [folders]);
  const removeProjectDirectory = useCallback((path: string) => folders.remove(path), [folders]);

  // Once per page: the effect runs again when a development build re-mounts to check it.
  const startedUp = useRef(false);
  useEffect(() => {
    if (startedUp.current) return;
    startedUp.current = true;
    void startUp().then((outcome) => {
      if (outcome.ok) {
        const ids: ReadonlySet<string> = new Set(Object.keys(outcome.categoryMetadata));
        folders.adoptStored(outcome.projectDirectories);
        setCategoryMetadata(outcome.categoryMetadata);
        setAvailableCategories(ids);
        setFilterState((filter) => ({ ...filter, categories: ids }));
      } else {
        setError(outcome.error);
      }
      setInitialized(true);
    });
  }, [folders]);

  const locations = scanResult.locations;
  // Only the fields that filter: a new grouping or order keeps the filtered list as it is, and so
  // everything the views derive from it.
  const { riskLevels, categories, minSize } = filterState;
  const filteredLocations = useMemo(
    () => filterLocations(locations, { riskLevels, categories, minSize }),
    [locations, riskLevels, categories, minSize],
  );

  const value = useMemo<AppContextValue>(
    () => ({
      scanResult,
      selected,
      scanning,
      cleaning,
      initialized,
      error,
      projectDirectories,
      filterState,
      categoryMetadata,
      availableCategories,
      scanState,
      locations,
      filteredLocations,
      setScanResult,
      setSelected,
      setScanning,
      setCleaning,
      setError,
      setFilterState,
      addProjectDirectory,
      removeProjectDirectory,
      dispatchScanEvent,
      resetScanState,
    }),
    [
      scanResult,
      selected,
      scanning,
      cleaning,
      initialized,
      error,
      projectDirectories,
      filterState,
      categoryMetadata,
      availableCategories,
      scanState,
      locations,
      filteredLocations,
      addProjectDirectory,
      removeProjectDirectory,
      dispatchScanEvent,
      resetScanState,
    ],
  );

  return <AppContext value={value}>{children}</AppContext>;
}

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used within AppProvider");
  return value;
}
