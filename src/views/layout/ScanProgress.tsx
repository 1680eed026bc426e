// The progress of a running scan: what was found so far, a bar over the sizes measured, and the
// phase. Every line keeps its place while the numbers change.
import { formatSize } from "../../lib/format";
import { itemWord } from "../../lib/plural";
import type { ScanStatus } from "../../state/types";
import { ShownPath } from "../ui/ShownText";
import { Strong, Text } from "../ui/Text";

interface ScanProgressProps {
  status: ScanStatus;
  currentPath: string | null;
  totalSizeFound: number;
  itemCount: number;
  sizesCalculated: number;
}

function progressPercent(sizesCalculated: number, itemCount: number): number {
  return itemCount === 0 ? 0 : Math.round((sizesCalculated / itemCount) * 100);
}

export function ScanProgress({
  status,
  currentPath,
  totalSizeFound,
  itemCount,
  sizesCalculated,
}: ScanProgressProps) {
  const percent = progressPercent(sizesCalculated, itemCount);
  const searching = status === "scanning" && currentPath !== null;
  return (
    <div className="flex w-full max-w-md flex-col gap-3 px-4 text-center tabular-nums">
      <Text>
        Found <Strong>{formatSize(totalSizeFound)}</Strong> across{" "}
        <Strong>
          {itemCount} {itemWord(itemCount)}
        </Strong>
      </Text>
      <div
        role="progressbar"
        aria-label="Scan progress"
        aria-valuenow={sizesCalculated}
        aria-valuemin={0}
        aria-valuemax={itemCount}
        className="h-2 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
      >
        {/* A size reported for a path that was never announced can push the count past the
            number found; the bar stops at its full width. */}
        <div
          className="h-2 rounded-full bg-indigo-500 transition-[width] duration-300"
          style={{ width: `${Math.min(percent, 100)}%` }}
        />
      </div>
      <Text>
        {status === "scanning"
          ? "Discovering cache files..."
          : `Calculating sizes... ${sizesCalculated} of ${itemCount}`}
      </Text>
      {/* The line keeps its height when empty, so the column does not jump. */}
      <p
        className="min-h-5 truncate text-xs text-zinc-500 dark:text-zinc-400"
        title={searching ? currentPath : undefined}
      >
        {searching && (
          <>
            Searching: <ShownPath path={currentPath} />
          </>
        )}
      </p>
    </div>
  );
}
