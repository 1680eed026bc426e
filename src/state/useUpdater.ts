// The update flow: one check for a newer version, and on request its download, installation and a
// restart of the program. Failures show nothing (they go to the program's log).
//
// The state lives in the hook: call `useUpdater` once, in the root view, which starts the check
// once the start-up has ended.
import { useCallback, useRef, useState } from "react";
import type { UpdateInfo } from "../bridge/protocol";
import { checkUpdate, downloadAndInstall, logQuietly, restartApp } from "../bridge/plugins";
import { errorText } from "../bridge/transport";

interface UseUpdater {
  // A newer version was found and the banner was not dismissed.
  updateAvailable: boolean;
  updateVersion: string | null;
  downloading: boolean;
  checkForUpdates: () => Promise<void>;
  installUpdate: () => Promise<void>;
  dismissUpdate: () => void;
}

export function useUpdater(): UseUpdater {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  // The found update's handle, for `installUpdate` without re-creating it on every change.
  const found = useRef<UpdateInfo | null>(null);

  const checkForUpdates = useCallback(async () => {
    try {
      const newer = await checkUpdate();
      if (newer) {
        found.current = newer;
        setUpdate(newer);
      }
    } catch (error) {
      logQuietly("warn", `Checking for an update failed: ${errorText(error)}`);
    }
  }, []);

  const installUpdate = useCallback(async () => {
    const newer = found.current;
    if (!newer) return;
    setDownloading(true);
    try {
      await downloadAndInstall(newer);
      await restartApp();
    } catch (error) {
      logQuietly("warn", `Installing the update failed: ${errorText(error)}`);
      setDownloading(false);
    }
  }, []);

  const dismissUpdate = useCallback(() => setDismissed(true), []);

  return {
    updateAvailable: update !== null && !dismissed,
    updateVersion: update?.version ?? null,
    downloading,
    checkForUpdates,
    installUpdate,
    dismissUpdate,
  };
}
