// PLACEHOLDER root view, kept only until the real views land (they replace this file): it shows
// the start-up text, the error banner and a scan button, and starts the update check once.
import { useEffect } from "react";
import { useApp } from "../state/AppProvider";
import { useScan } from "../state/useScan";
import { useUpdater } from "../state/useUpdater";

export function App() {
  const { initialized, error, locations, cleaning } = useApp();
  const { runScan, scanning } = useScan();
  const { checkForUpdates } = useUpdater();

  useEffect(() => {
    if (initialized) void checkForUpdates();
  }, [initialized, checkForUpdates]);

  if (!initialized) return <div className="p-4 text-gray-500">Initializing...</div>;
  return (
    <div className="p-4">
      {error && <p className="text-red-600">{error}</p>}
      <button type="button" disabled={scanning || cleaning} onClick={() => void runScan()}>
        {scanning ? "Scanning..." : "Scan"}
      </button>
      <p>{locations.length} locations</p>
    </div>
  );
}
