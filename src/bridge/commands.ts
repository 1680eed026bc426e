// The program's native commands, one typed wrapper each, with their argument keys exactly as the
// program reads them. Every wrapper rejects with the command's error text (see `errorText`).
import type { CategoryMetadataMap, CleanResult, ScanEvent, ScanResult } from "../records";
import { Channel, invoke } from "./transport";

// How deep the project search goes below each project folder.
const SCAN_MAX_DEPTH = 5;

export async function initRules(): Promise<void> {
  await invoke<null>("init_rules");
}

export function getCategoryMetadata(): Promise<CategoryMetadataMap> {
  return invoke<CategoryMetadataMap>("get_category_metadata");
}

export async function resetAllowedPaths(): Promise<void> {
  await invoke<null>("reset_allowed_paths");
}

// `projectPaths` goes out only when there is at least one project folder: without one the key is
// left out altogether.
export function scanCommand(
  onEvent: Channel<ScanEvent>,
  projectPaths: readonly string[],
): Promise<ScanResult> {
  return invoke<ScanResult>("scan", {
    onEvent,
    ...(projectPaths.length > 0 ? { projectPaths } : {}),
    maxDepth: SCAN_MAX_DEPTH,
    excludePatterns: [],
  });
}

// Deletes for real (never a dry run). The page does not follow the deletion's progress: the
// channel's handler is never set, so its messages are dropped.
export function cleanCommand(paths: readonly string[]): Promise<CleanResult> {
  return invoke<CleanResult>("clean", { onEvent: new Channel<unknown>(), paths, dryRun: false });
}

export function cleanManaged(strategy: string, options: readonly string[]): Promise<CleanResult> {
  return invoke<CleanResult>("clean_managed", { strategy, options });
}

export function cleanElevated(paths: readonly string[]): Promise<CleanResult> {
  return invoke<CleanResult>("clean_elevated", { paths });
}
