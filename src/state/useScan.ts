// The scan flow: clear the selection and the progress, reset the program's allow-list, scan with a
// progress channel whose messages go through a `ScanEventBatcher` to `dispatchScanEvent`, and
// replace the scan result.
import { useCallback } from "react";
import type { ScanEvent } from "../records";
import { resetAllowedPaths, scanCommand } from "../bridge/commands";
import { Channel, errorText } from "../bridge/transport";
import { useApp } from "./AppProvider";
import { ScanEventBatcher } from "./scanEvents";
import type { AppContextValue, ScanState } from "./types";

type ScanDeps = Pick<
  AppContextValue,
  | "projectDirectories"
  | "setScanning"
  | "setError"
  | "setSelected"
  | "resetScanState"
  | "setScanResult"
  | "dispatchScanEvent"
>;

// Scans the project folders of the state as it stood when the scan started. A failure shows in the
// error banner and keeps the previous result; `scanning` ends false in every case.
async function runScan(deps: ScanDeps): Promise<void> {
  const projectPaths = deps.projectDirectories;
  deps.setScanning(true);
  deps.setError(null);
  deps.setSelected(new Set());
  deps.resetScanState();
  let batcher: ScanEventBatcher | null = null;
  try {
    await resetAllowedPaths();
    const events = new ScanEventBatcher(deps.dispatchScanEvent);
    batcher = events;
    const channel = new Channel<ScanEvent>();
    channel.onmessage = (event) => events.push(event);
    const result = await scanCommand(channel, projectPaths);
    events.flush();
    deps.setScanResult(result);
  } catch (error) {
    deps.setError(errorText(error));
  } finally {
    batcher?.cancel();
    deps.setScanning(false);
  }
}

interface UseScan {
  runScan: () => Promise<void>;
  scanning: boolean;
  scanState: ScanState;
}

export function useScan(): UseScan {
  const app = useApp();
  const run = useCallback(() => runScan(app), [app]);
  return { runScan: run, scanning: app.scanning, scanState: app.scanState };
}
