// The top band: the product's name and version, the settings cog, the live count of a running
// scan and the scan button.
import type { ScanState } from "../../state/types";
import { APP_NAME, APP_VERSION } from "../appInfo";
import { Button } from "../ui/Button";
import { SettingsButton } from "./SettingsButton";

export function Header({
  scanState,
  scanning,
  cleaning,
  onScan,
  onOpenSettings,
}: {
  scanState: ScanState;
  scanning: boolean;
  cleaning: boolean;
  onScan: () => void;
  onOpenSettings: () => void;
}) {
  // Only while the scan runs: a scan that failed before its "completed" message leaves its
  // status behind, and the count must not stay up after it.
  const scanRunning = scanning && scanState.status !== "idle" && scanState.status !== "complete";
  return (
    <header className="flex items-center justify-between gap-4 border-b border-zinc-200 bg-white px-4 py-3 dark:border-zinc-800 dark:bg-zinc-900">
      <div className="flex min-w-0 items-center gap-2">
        <h1 className="flex items-baseline gap-2 text-xl font-semibold text-zinc-950 dark:text-white">
          {APP_NAME}{" "}
          <span className="text-xs font-normal text-zinc-500 dark:text-zinc-400">
            v{APP_VERSION}
          </span>
        </h1>
        <SettingsButton onClick={onOpenSettings} />
      </div>
      <div className="flex min-w-0 items-center gap-4">
        {scanRunning && (
          <span className="truncate text-sm text-zinc-500 tabular-nums dark:text-zinc-400">
            Scanning: {scanState.locations.size} items found
          </span>
        )}
        {/* Wide enough for "Scanning...", so the band does not shift when a scan starts. */}
        <Button onClick={onScan} disabled={scanning || cleaning} className="min-w-28">
          {scanning ? "Scanning..." : "Scan"}
        </Button>
      </div>
    </header>
  );
}
