// The clean flow: split the selection into direct paths and the options of cleanup strategies,
// clean them, offer the retry with administrator access for permission failures, merge the
// answers and drop the removed locations from the list.
//
// The prompt's state (`showElevation`, `elevationPaths`) and the answer slot live in the hook, so
// call `useClean` once, in the root view, and hand its values to the elevation dialog.
import { useCallback, useRef, useState } from "react";
import type { CleanResult } from "../records";
import { cleanCommand, cleanElevated, cleanManaged } from "../bridge/commands";
import { errorText } from "../bridge/transport";
import { useApp } from "./AppProvider";
import {
  EMPTY_CLEAN_RESULT,
  MANAGED_PATH_PREFIX,
  appendCleanResult,
  appendFailure,
  emptiedByRetry,
  isPermissionFailure,
  mergeElevatedResult,
  planClean,
  withoutRemoved,
} from "./cleanResults";
import type { AppContextValue } from "./types";

type CleanDeps = Pick<
  AppContextValue,
  "selected" | "scanResult" | "setCleaning" | "setError" | "setScanResult" | "setSelected"
> & {
  // Shows the prompt for these paths and settles with the retry's answer, or null when there is
  // none (skipped, dismissed, or the retry failed).
  askElevation: (paths: readonly string[]) => Promise<CleanResult | null>;
};

// Cleans the selection as it stood when the clean started. Answers the final result, or null
// when the selection is empty or a step failed (its text is then in the error banner, and the
// list and the selection stay). `cleaning` ends false in every case.
async function runClean(deps: CleanDeps): Promise<CleanResult | null> {
  if (deps.selected.size === 0) return null;
  deps.setCleaning(true);
  deps.setError(null);
  try {
    const plan = planClean(deps.selected, deps.scanResult.locations);
    let result = plan.direct.length > 0 ? await cleanCommand(plan.direct) : EMPTY_CLEAN_RESULT;
    for (const [strategy, options] of plan.managed) {
      try {
        result = appendCleanResult(result, await cleanManaged(strategy, options));
      } catch (error) {
        // One strategy's failure is an entry of the result; the next strategies still run.
        result = appendFailure(result, MANAGED_PATH_PREFIX + strategy, errorText(error));
      }
    }
    const permissionFailures = result.failed.filter(isPermissionFailure).map(([path]) => path);
    // The paths whose locations leave the list: the removed ones, and the preserved roots that
    // the retry emptied.
    let gone = result.removed;
    if (permissionFailures.length > 0) {
      const elevated = await deps.askElevation(permissionFailures);
      if (elevated) {
        const beforeRetry = result;
        result = mergeElevatedResult(result, elevated);
        gone = [
          ...result.removed,
          ...emptiedByRetry(deps.scanResult.locations, plan.direct, beforeRetry, result),
        ];
      }
    }
    deps.setScanResult((scan) => ({ ...scan, locations: withoutRemoved(scan.locations, gone) }));
    deps.setSelected(new Set());
    return result;
  } catch (error) {
    deps.setError(errorText(error));
    return null;
  } finally {
    deps.setCleaning(false);
  }
}

type Reply = (answer: CleanResult | null) => void;

interface UseClean {
  runClean: () => Promise<CleanResult | null>;
  cleaning: boolean;
  selectedCount: number;
  // The prompt for the retry with administrator access, and the paths it offers.
  showElevation: boolean;
  elevationPaths: readonly string[];
  grantElevation: () => Promise<void>;
  skipElevation: () => void;
}

export function useClean(): UseClean {
  const { selected, scanResult, cleaning, setCleaning, setError, setScanResult, setSelected } =
    useApp();
  const [elevationPaths, setElevationPaths] = useState<readonly string[]>([]);
  const [showElevation, setShowElevation] = useState(false);
  // The answer slot: the reply of the clean that waits for the prompt, and the paths it asked for.
  const slot = useRef<{ reply: Reply; paths: readonly string[] } | null>(null);

  const askElevation = useCallback(
    (paths: readonly string[]) =>
      new Promise<CleanResult | null>((resolve) => {
        slot.current = { reply: resolve, paths };
        setElevationPaths(paths);
        setShowElevation(true);
      }),
    [],
  );

  // Empties the slot and hands it over; a slot that is empty already takes nothing.
  const takeSlot = useCallback(() => {
    const pending = slot.current;
    slot.current = null;
    return pending;
  }, []);

  const grantElevation = useCallback(async () => {
    setShowElevation(false);
    const pending = takeSlot();
    if (!pending) return;
    let answer: CleanResult | null = null;
    try {
      answer = await cleanElevated(pending.paths);
    } catch (error) {
      // Shown in the banner; the clean goes on as if the retry had been skipped.
      setError(errorText(error));
    }
    setElevationPaths([]);
    pending.reply(answer);
  }, [setError, takeSlot]);

  const skipElevation = useCallback(() => {
    setShowElevation(false);
    setElevationPaths([]);
    takeSlot()?.reply(null);
  }, [takeSlot]);

  const run = useCallback(
    () =>
      runClean({
        selected,
        scanResult,
        setCleaning,
        setError,
        setScanResult,
        setSelected,
        askElevation,
      }),
    [selected, scanResult, setCleaning, setError, setScanResult, setSelected, askElevation],
  );

  return {
    runClean: run,
    cleaning,
    selectedCount: selected.size,
    showElevation,
    elevationPaths,
    grantElevation,
    skipElevation,
  };
}
