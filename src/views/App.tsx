// The root view: the start-up text, then the page (header, banners, filter bar, main area,
// footer) and the four dialogs. It holds which dialog is open and the last clean's result; the
// clean, scan and update flows are used here once and handed to the views.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { CleanResult } from "../records";
import { useApp } from "../state/AppProvider";
import { useClean } from "../state/useClean";
import { useScan } from "../state/useScan";
import { useUpdater } from "../state/useUpdater";
import { CleanResultDialog } from "./dialogs/CleanResultDialog";
import { ConfirmDeletionDialog } from "./dialogs/ConfirmDeletionDialog";
import { ElevationDialog } from "./dialogs/ElevationDialog";
import { SettingsDialog } from "./dialogs/SettingsDialog";
import { FilterBar } from "./filters/FilterBar";
import { ErrorBanner } from "./layout/ErrorBanner";
import { Footer } from "./layout/Footer";
import { Header } from "./layout/Header";
import { ScanProgress } from "./layout/ScanProgress";
import { UpdateBanner } from "./layout/UpdateBanner";
import { LocationList } from "./list/LocationList";

export function App() {
  const { initialized, error, locations, filteredLocations, selected, setSelected } = useApp();
  const { runScan, scanning, scanState } = useScan();
  const clean = useClean();
  const updater = useUpdater();

  const [confirmOpen, setConfirmOpen] = useState(false);
  const [lastResult, setLastResult] = useState<CleanResult | null>(null);
  const [resultOpen, setResultOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);

  // The update check runs once, when the start-up has ended.
  const { checkForUpdates } = updater;
  const checkedForUpdates = useRef(false);
  useEffect(() => {
    if (!initialized || checkedForUpdates.current) return;
    checkedForUpdates.current = true;
    void checkForUpdates();
  }, [initialized, checkForUpdates]);

  const totalSize = useMemo(() => sumSizes(locations, null), [locations]);
  // A selected parent and its selected children each count.
  const selectedSize = useMemo(() => sumSizes(locations, selected), [locations, selected]);

  const { runClean } = clean;
  const deleteSelection = useCallback(async () => {
    setConfirmOpen(false);
    const result = await runClean();
    if (result) {
      setLastResult(result);
      setResultOpen(true);
    }
  }, [runClean]);

  if (!initialized) {
    return (
      <div className="flex h-full items-center justify-center bg-zinc-50 dark:bg-zinc-950">
        <p className="text-sm text-zinc-500 dark:text-zinc-400">Initializing...</p>
      </div>
    );
  }

  const hasLocations = locations.length > 0;
  return (
    <div className="flex h-full flex-col bg-zinc-50 text-zinc-950 dark:bg-zinc-950 dark:text-white">
      <Header
        scanState={scanState}
        scanning={scanning}
        cleaning={clean.cleaning}
        onScan={() => void runScan()}
        onOpenSettings={() => setSettingsOpen(true)}
      />
      {updater.updateAvailable && updater.updateVersion !== null && (
        <UpdateBanner
          version={updater.updateVersion}
          downloading={updater.downloading}
          onUpdate={() => void updater.installUpdate()}
          onDismiss={updater.dismissUpdate}
        />
      )}
      {error !== null && <ErrorBanner message={error} />}
      {!scanning && hasLocations && <FilterBar />}

      <main className="min-h-0 flex-1 overflow-hidden">
        {scanning ? (
          <div className="flex h-full items-center justify-center">
            <ScanProgress
              status={scanState.status}
              currentPath={scanState.currentPath}
              totalSizeFound={scanState.totalSizeFound}
              itemCount={scanState.locations.size}
              sizesCalculated={scanState.sizesCalculated}
            />
          </div>
        ) : hasLocations ? (
          <LocationList />
        ) : (
          <div className="flex h-full items-center justify-center p-4">
            <p className="text-sm text-zinc-500 dark:text-zinc-400">
              Click &quot;Scan&quot; to find cache files
            </p>
          </div>
        )}
      </main>

      {!scanning && hasLocations && (
        <Footer
          selectedCount={selected.size}
          selectedSize={selectedSize}
          shownCount={filteredLocations.length}
          totalCount={locations.length}
          totalSize={totalSize}
          cleaning={clean.cleaning}
          onSelectAll={() => setSelected(new Set(locations.map((location) => location.path)))}
          onDeselectAll={() => setSelected(new Set())}
          onClean={() => setConfirmOpen(true)}
        />
      )}

      <ConfirmDeletionDialog
        open={confirmOpen}
        selectedCount={selected.size}
        selectedSize={selectedSize}
        onCancel={() => setConfirmOpen(false)}
        onDelete={() => void deleteSelection()}
      />
      <CleanResultDialog
        open={resultOpen}
        result={lastResult}
        onClose={() => setResultOpen(false)}
      />
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} />
      <ElevationDialog
        open={clean.showElevation}
        paths={clean.elevationPaths}
        onGrant={() => void clean.grantElevation()}
        onSkip={clean.skipElevation}
      />
    </div>
  );
}

// The sum of the sizes of every location, or of those whose path is in `only`.
function sumSizes(
  locations: readonly { path: string; size: number }[],
  only: ReadonlySet<string> | null,
): number {
  let total = 0;
  for (const location of locations) if (!only || only.has(location.path)) total += location.size;
  return total;
}
