// The header line of one group: its check box over every location of the group, its name (the
// risk badge for a group of one risk), count and size, and the chevron that opens or collapses it.
import { ChevronDown, ChevronRight } from "lucide-react";
import { memo, type MouseEvent } from "react";
import { formatSize } from "../../lib/format";
import { RISK_LABELS } from "../../lib/risk";
import type { LocationGroup } from "../../lib/groupLocations";
import type { SelectionState } from "../../lib/locationTree";
import { Checkbox } from "../ui/Checkbox";
import { FOCUS_RING } from "../ui/focusRing";
import { ShownText } from "../ui/ShownText";
import { RiskBadge } from "./RiskBadge";

interface GroupHeaderProps {
  group: LocationGroup;
  collapsed: boolean;
  selection: SelectionState;
  onToggleCollapsed: (key: string) => void;
  onToggleGroup: (group: LocationGroup) => void;
}

// A click on the check box is its own: it must not also collapse the group.
const keepClickInside = (event: MouseEvent) => event.stopPropagation();

export const GroupHeader = memo(function GroupHeader({
  group,
  collapsed,
  selection,
  onToggleCollapsed,
  onToggleGroup,
}: GroupHeaderProps) {
  const Chevron = collapsed ? ChevronRight : ChevronDown;
  const name = group.by === "risk" ? RISK_LABELS[group.key] : group.label;
  return (
    <div
      onClick={() => onToggleCollapsed(group.key)}
      className={`flex h-[52px] items-center gap-3 border-x border-t border-zinc-200 bg-zinc-100 pr-2 pl-3 dark:border-zinc-800 dark:bg-zinc-800/60 ${collapsed ? "rounded-lg border-b" : "rounded-t-lg"}`}
    >
      <Checkbox
        checked={selection === "all"}
        indeterminate={selection === "partial"}
        onChange={() => onToggleGroup(group)}
        onClick={keepClickInside}
        aria-label={`Select every location in ${name}`}
      />
      {/* Keyboard users open and close the group here; its click reaches the box's handler. */}
      <button
        type="button"
        aria-expanded={!collapsed}
        className={`flex min-w-0 flex-1 cursor-default items-center gap-3 self-stretch rounded-md text-left ${FOCUS_RING}`}
      >
        {group.by === "risk" ? (
          <RiskBadge risk={group.key} className="shrink-0" />
        ) : (
          <span className="truncate text-sm font-semibold text-zinc-950 dark:text-white">
            <ShownText text={group.label} />
          </span>
        )}{" "}
        <span className="shrink-0 text-sm text-zinc-500 dark:text-zinc-400">
          {group.locations.length} items
        </span>{" "}
        <span className="shrink-0 font-mono text-sm text-zinc-700 tabular-nums dark:text-zinc-300">
          {formatSize(group.totalSize)}
        </span>
        <Chevron className="ml-auto size-4 shrink-0 text-zinc-500" aria-hidden="true" />
      </button>
    </div>
  );
});
