// The page as the views' tests see it: the fake program answers the start-up and the update check,
// and a seed puts a scan result into the shared state once the start-up has ended.
import { useEffect } from "react";
import { vi } from "vitest";
import type { UpdateInfo } from "../bridge/protocol";
import type { CategoryMetadataMap, ScanResult } from "../records";
import { useApp } from "../state/AppProvider";
import { installFakeShell, type FakeShell } from "./fakeShell";

export interface PageOptions {
  metadata?: CategoryMetadataMap;
  folders?: string[];
  update?: UpdateInfo | null;
}

export function installPageShell(options: PageOptions = {}): FakeShell {
  return installFakeShell()
    .on("init_rules", () => null)
    .on("plugin:store|load", () => 1)
    .on("plugin:store|get", () =>
      options.folders ? { exists: true, value: options.folders } : { exists: false, value: null },
    )
    .on("plugin:store|set", () => null)
    .on("plugin:store|save", () => null)
    .on("get_category_metadata", () => options.metadata ?? { misc: { name: "Miscellaneous" } })
    .on("plugin:updater|check", () => options.update ?? null);
}

export function SeedScanResult({ result }: { result: ScanResult }) {
  const { initialized, setScanResult } = useApp();
  useEffect(() => {
    if (initialized) setScanResult(result);
  }, [initialized, result, setScanResult]);
  return null;
}

// jsdom lays nothing out: the list's scroll box reports this size, so the virtualizer shows rows.
export function giveElementsSize(height = 600, width = 800): void {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(height);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(width);
}
