// The list of filtered locations: groups with their headers, each group's top-level locations,
// and the children of expanded parents. Virtualised with fixed row heights: only the visible rows
// and 5 beyond each edge exist, and no row is ever measured.
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { groupSortedLocations, type LocationGroup } from "../../lib/groupLocations";
import { buildListRows, rowKey, type ItemRow, type ListRow } from "../../lib/listRows";
import {
  indexLocationTree,
  selectionStateOfLocations,
  togglePaths,
  type LocationNode,
  type SelectionState,
} from "../../lib/locationTree";
import { inOrderOf, sortedOrders } from "../../lib/sortLocations";
import { useApp } from "../../state/AppProvider";
import { GroupHeader } from "./GroupHeader";
import { LocationRow } from "./LocationRow";
import { useTreeSelection } from "./useTreeSelection";

const FIRST_HEADER_HEIGHT = 52;
// Every header but the first carries the gap above its box inside its own row.
const HEADER_GAP = 16;
const ITEM_ROW_HEIGHT = 56;
const OVERSCAN = 5;
const LIST_PADDING = 16;

function rowHeight(row: ListRow): number {
  if (row.type === "item") return ITEM_ROW_HEIGHT;
  return row.isFirstHeader ? FIRST_HEADER_HEIGHT : FIRST_HEADER_HEIGHT + HEADER_GAP;
}

function toggled<T>(set: ReadonlySet<T>, value: T): ReadonlySet<T> {
  const next = new Set(set);
  if (!next.delete(value)) next.add(value);
  return next;
}

export function LocationList() {
  const { filteredLocations, scanResult, filterState, categoryMetadata, selected, setSelected } =
    useApp();
  const { groupBy, sortBy } = filterState;
  const { getNodeSelectionState, toggleSelection } = useTreeSelection();

  // Open groups and closed rows at first; both survive filter and order changes.
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());

  const tree = useMemo(() => indexLocationTree(scanResult), [scanResult]);
  // Sorted once per order and scan result; the filters and the grouping only pick and bucket.
  const orders = useMemo(() => sortedOrders(scanResult.locations), [scanResult.locations]);
  const shown = useMemo(
    () => inOrderOf(orders(sortBy), filteredLocations),
    [orders, sortBy, filteredLocations],
  );
  const groups = useMemo(
    () => groupSortedLocations(shown, groupBy, sortBy, categoryMetadata),
    [shown, groupBy, sortBy, categoryMetadata],
  );
  const rows = useMemo(
    () =>
      buildListRows({
        groups,
        childPaths: tree.childPaths,
        nodeByPath: tree.nodeByPath,
        collapsed,
        expanded,
        sortBy,
      }),
    [groups, tree, collapsed, expanded, sortBy],
  );
  // A header's check box stands for every location of its group. Its state is worked out once per
  // change of the groups or the selection, not for every scrolled frame; with nothing selected
  // every group is unchecked without a look at its locations.
  const groupSelection = useMemo(
    () =>
      new Map(
        groups.map((group) => [
          group.key,
          selected.size === 0 ? "none" : selectionStateOfLocations(group.locations, selected),
        ]),
      ),
    [groups, selected],
  );

  const toggleCollapsed = useCallback(
    (key: string) => setCollapsed((previous) => toggled(previous, key)),
    [],
  );
  const toggleExpanded = useCallback(
    (path: string) => setExpanded((previous) => toggled(previous, path)),
    [],
  );
  // Every location of the group, children drawn under a parent of another group included.
  const toggleGroup = useCallback(
    (group: LocationGroup) => {
      const paths = group.locations.map((location) => location.path);
      setSelected((previous) => togglePaths(paths, previous));
    },
    [setSelected],
  );

  if (filteredLocations.length === 0) {
    return (
      <div className="flex h-full items-center justify-center p-4">
        <p className="text-sm text-zinc-500 dark:text-zinc-400">
          No items match the current filters
        </p>
      </div>
    );
  }

  return (
    <VirtualRows
      rows={rows}
      render={(row) =>
        row.type === "header" ? (
          <GroupHeader
            group={row.group}
            collapsed={row.collapsed}
            selection={groupSelection.get(row.group.key) ?? "none"}
            onToggleCollapsed={toggleCollapsed}
            onToggleGroup={toggleGroup}
          />
        ) : (
          <ItemLine
            row={row}
            selection={getNodeSelectionState(row.node)}
            showRiskBadge={groupBy !== "risk"}
            onToggleNode={toggleSelection}
            onToggleExpand={toggleExpanded}
          />
        )
      }
    />
  );
}

function VirtualRows({
  rows,
  render,
}: {
  rows: readonly ListRow[];
  render: (row: ListRow) => ReactNode;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const estimateSize = useCallback((index: number) => rowHeight(rows[index]), [rows]);
  // A new identity whenever the rows change, so the virtualizer lays them out anew.
  const getItemKey = useCallback((index: number) => rowKey(rows[index]), [rows]);
  // The virtualizer hands out fresh functions on every render; nothing here memoises them.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    paddingStart: LIST_PADDING,
    paddingEnd: LIST_PADDING,
  });

  return (
    <div ref={scrollRef} className="h-full overflow-y-auto overscroll-contain">
      <div className="relative mx-4" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          return (
            <RowFrame key={item.key} row={row} size={item.size} start={item.start}>
              {render(row)}
            </RowFrame>
          );
        })}
      </div>
    </div>
  );
}

// One row at its place: its fixed height, and the box that its content is laid out in alone (a
// row that scrolls in or changes lays out nothing around it).
function RowFrame({
  row,
  size,
  start,
  children,
}: {
  row: ListRow;
  size: number;
  start: number;
  children: ReactNode;
}) {
  const frame =
    row.type === "header"
      ? row.isFirstHeader
        ? ""
        : "pt-4"
      : `border-x border-zinc-200 bg-white dark:border-zinc-800 dark:bg-zinc-900 ${row.isLastInGroup ? "rounded-b-lg border-b" : ""}`;
  return (
    <div
      data-row
      className={`absolute inset-x-0 top-0 contain-[layout_size_style] ${frame}`}
      style={{ height: size, transform: `translateY(${start}px)` }}
    >
      {children}
    </div>
  );
}

// One item line: binds the row's node and path to the list's stable callbacks, so the memoised
// LocationRow sees the same callbacks for as long as the scan result stays.
const ItemLine = memo(function ItemLine({
  row,
  selection,
  showRiskBadge,
  onToggleNode,
  onToggleExpand,
}: {
  row: ItemRow;
  selection: SelectionState;
  showRiskBadge: boolean;
  onToggleNode: (node: LocationNode) => void;
  onToggleExpand: (path: string) => void;
}) {
  const { node } = row;
  const path = row.location.path;
  const onToggle = useCallback(() => onToggleNode(node), [onToggleNode, node]);
  const onToggleRow = useCallback(() => onToggleExpand(path), [onToggleExpand, path]);
  return (
    <LocationRow
      location={row.location}
      selected={selection === "all"}
      indeterminate={selection === "partial"}
      onToggle={onToggle}
      depth={row.depth}
      hasChildren={row.hasChildren}
      isExpanded={row.isExpanded}
      onToggleExpand={onToggleRow}
      kind={row.kind}
      showRiskBadge={showRiskBadge}
    />
  );
});
