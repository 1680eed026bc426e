// The bottom band: select or deselect everything, the counts, and the clean button.
import { formatSize } from "../../lib/format";
import { Button } from "../ui/Button";

export function Footer({
  selectedCount,
  selectedSize,
  shownCount,
  totalCount,
  totalSize,
  cleaning,
  onSelectAll,
  onDeselectAll,
  onClean,
}: {
  selectedCount: number;
  selectedSize: number;
  shownCount: number;
  totalCount: number;
  totalSize: number;
  cleaning: boolean;
  onSelectAll: () => void;
  onDeselectAll: () => void;
  onClean: () => void;
}) {
  const allSelected = selectedCount === totalCount;
  return (
    <footer className="flex flex-wrap items-center justify-between gap-x-4 gap-y-2 border-t border-zinc-200 bg-white px-4 py-3 dark:border-zinc-800 dark:bg-zinc-900">
      <div className="flex min-w-0 flex-wrap items-center gap-x-3 gap-y-1">
        <Button plain onClick={allSelected ? onDeselectAll : onSelectAll}>
          {allSelected ? "Deselect All" : "Select All"}
        </Button>
        <span className="text-sm text-zinc-500 tabular-nums dark:text-zinc-400">
          {`${selectedCount} selected (${formatSize(selectedSize)}) / ${shownCount} shown / ` +
            `${totalCount} total (${formatSize(totalSize)})`}
        </span>
      </div>
      <Button
        color="red"
        className="ml-auto"
        onClick={onClean}
        disabled={selectedCount === 0 || cleaning}
      >
        {cleaning ? "Cleaning..." : `Clean ${selectedCount} items`}
      </Button>
    </footer>
  );
}
