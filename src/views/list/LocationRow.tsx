// One location of the list: expander, check box, name with its marks, the path with reveal and
// copy, and the size with the description. Name, project folder and path are shown isolated and
// with visible escapes; tooltips, labels, reveal and copy keep the exact text. Memoised: with stable callbacks a row is drawn again
// only when one of its inputs changes.
import { ChevronDown, ChevronRight, Clipboard, ClipboardCheck, Lock } from "lucide-react";
import { memo, useState } from "react";
import { logQuietly, revealItem, writeClipboardText } from "../../bridge/plugins";
import { errorText } from "../../bridge/transport";
import { formatSize, truncatePath } from "../../lib/format";
import type { LocationNode } from "../../lib/locationTree";
import type { CacheLocation } from "../../records";
import { Checkbox } from "../ui/Checkbox";
import { FOCUS_RING } from "../ui/focusRing";
import { ShownPath, ShownText } from "../ui/ShownText";
import { RiskBadge } from "./RiskBadge";
import { useCopiedMark } from "./useCopiedMark";

const ELEVATION_TOOLTIP = "Requires administrator access to delete";

interface LocationRowProps {
  location: CacheLocation;
  selected: boolean;
  indeterminate?: boolean;
  onToggle: () => void;
  depth?: number;
  hasChildren?: boolean;
  isExpanded?: boolean;
  onToggleExpand?: () => void;
  kind?: LocationNode["kind"];
  showRiskBadge?: boolean;
}

export const LocationRow = memo(function LocationRow({
  location,
  selected,
  indeterminate = false,
  onToggle,
  depth = 0,
  hasChildren = false,
  isExpanded = false,
  onToggleExpand,
  kind = "standard",
  showRiskBadge = true,
}: LocationRowProps) {
  const isVirtual = kind === "virtual";
  const Chevron = isExpanded ? ChevronDown : ChevronRight;

  return (
    <div
      className="flex h-full min-w-0 items-center gap-4 pr-3 hover:bg-zinc-50 dark:hover:bg-white/[0.03]"
      style={{ paddingLeft: 12 + 24 * depth }}
    >
      {(depth > 0 || hasChildren) && (
        <span className="flex w-5 shrink-0 justify-center">
          {hasChildren && (
            <button
              type="button"
              onClick={onToggleExpand}
              aria-expanded={isExpanded}
              aria-label={`${isExpanded ? "Collapse" : "Expand"} ${location.name}`}
              className={`rounded p-0.5 text-zinc-500 hover:bg-zinc-950/5 hover:text-zinc-900 dark:text-zinc-400 dark:hover:bg-white/10 dark:hover:text-white ${FOCUS_RING}`}
            >
              <Chevron className="size-4" aria-hidden="true" />
            </button>
          )}
        </span>
      )}

      {!isVirtual && (
        <Checkbox
          checked={selected}
          indeterminate={indeterminate}
          onChange={onToggle}
          aria-label={`Select ${location.name}`}
        />
      )}

      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-2">
          <span
            data-testid="location-name"
            className={
              isVirtual
                ? "min-w-0 truncate text-xs text-zinc-500 italic dark:text-zinc-400"
                : "min-w-0 truncate text-sm font-medium text-zinc-950 dark:text-white"
            }
          >
            <ShownText text={location.name} />
          </span>
          {!isVirtual && showRiskBadge && <RiskBadge risk={location.risk} className="shrink-0" />}
          {!isVirtual && location.requiresElevation && (
            <span title={ELEVATION_TOOLTIP} className="shrink-0 text-amber-500">
              <Lock className="size-3.5" role="img" aria-label={ELEVATION_TOOLTIP} />
            </span>
          )}
          {location.projectRoot !== undefined && (
            // On a narrow row the project folder gives way before the name does: it takes nearly
            // all of the shrinking.
            <span
              className="min-w-0 shrink-1000 truncate text-xs text-zinc-500 dark:text-zinc-400"
              title={location.projectRoot}
            >
              (<ShownText text={location.projectRoot} />)
            </span>
          )}
        </div>
        {!isVirtual && !location.managedStrategy && <PathLine path={location.path} />}
      </div>

      <div className="flex max-w-[35%] shrink-0 flex-col items-end text-right sm:max-w-[40%]">
        <span className="font-mono text-sm text-zinc-950 tabular-nums dark:text-white">
          {formatSize(location.size)}
        </span>
        {!isVirtual && location.description !== "" && (
          <span
            className="max-w-full truncate text-xs text-zinc-500 dark:text-zinc-400"
            title={location.description}
          >
            {location.description}
          </span>
        )}
      </div>
    </div>
  );
});

// The shortened path reveals the location in the file manager; the copy button beside it shows
// while the pointer is over the line or the button has the keyboard focus. Failures of either
// are not shown to the user (a path that just vanished is no error worth a dialog); they go to
// the program's log. The copy icon is made the first time the pointer comes over the line or the
// button takes the focus: the rows that a scroll passes by never make it.
function PathLine({ path }: { path: string }) {
  const [copied, markCopied] = useCopiedMark();
  const [iconMade, makeIcon] = useState(false);
  const copyLabel = copied ? "Copied!" : "Copy path";

  const reveal = () => {
    revealItem(path).catch((error) => logQuietly("warn", `Reveal failed: ${errorText(error)}`));
  };
  const copy = () => {
    writeClipboardText(path).then(markCopied, (error) =>
      logQuietly("warn", `Copying a path failed: ${errorText(error)}`),
    );
  };
  const Icon = copied ? ClipboardCheck : Clipboard;

  return (
    <div
      className="group/path flex min-w-0 items-center gap-1"
      onPointerEnter={iconMade ? undefined : () => makeIcon(true)}
    >
      <button
        type="button"
        onClick={reveal}
        title={`Reveal ${path}`}
        className={`min-w-0 truncate rounded text-left font-mono text-xs text-zinc-500 hover:text-zinc-900 hover:underline dark:text-zinc-400 dark:hover:text-white ${FOCUS_RING}`}
      >
        <ShownPath path={truncatePath(path)} />
      </button>
      <button
        type="button"
        onClick={copy}
        onFocus={iconMade ? undefined : () => makeIcon(true)}
        title={copyLabel}
        aria-label={copyLabel}
        className={`shrink-0 rounded p-0.5 opacity-0 group-hover/path:opacity-100 focus-visible:opacity-100 ${copied ? "text-green-600 dark:text-green-400" : "text-zinc-400 hover:text-zinc-700 dark:hover:text-zinc-200"} ${FOCUS_RING}`}
      >
        {iconMade ? (
          <Icon className="size-3.5" aria-hidden="true" />
        ) : (
          <span className="block size-3.5" />
        )}
      </button>
    </div>
  );
}
