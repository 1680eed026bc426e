// The lines of the virtualised location list: a header per group, then the group's top-level
// locations with the children of every expanded parent under it.
import type { CacheLocation } from "../records";
import type { SortBy } from "../state/types";
import type { LocationGroup } from "./groupLocations";
import type { LocationNode } from "./locationTree";
import { sortChildLocations } from "./sortLocations";

interface HeaderRow {
  type: "header";
  group: LocationGroup;
  isFirstHeader: boolean;
  // Only the header is drawn, and it closes the group.
  collapsed: boolean;
}

export interface ItemRow {
  type: "item";
  location: CacheLocation;
  node: LocationNode;
  kind: LocationNode["kind"];
  groupKey: string;
  depth: number;
  hasChildren: boolean;
  isExpanded: boolean;
  // The row closes its group: the group's last line.
  isLastInGroup: boolean;
}

export type ListRow = HeaderRow | ItemRow;

interface ListRowInput {
  groups: readonly LocationGroup[];
  // The keys of the parent map.
  childPaths: ReadonlySet<string>;
  nodeByPath: ReadonlyMap<string, LocationNode>;
  collapsed: ReadonlySet<string>;
  expanded: ReadonlySet<string>;
  sortBy: SortBy;
}

const NO_NODES: readonly LocationNode[] = [];

// A group whose filtered locations are all children (drawn under a parent elsewhere, or hidden
// with a filtered-out parent) gets no header. Children come from the tree, filtered or not.
// Plain loops over the groups' locations: this runs for every location on every change of the
// groups or of the open rows.
export function buildListRows({
  groups,
  childPaths,
  nodeByPath,
  collapsed,
  expanded,
  sortBy,
}: ListRowInput): ListRow[] {
  const rows: ListRow[] = [];

  // A row closes its group when it stands on the group's last branch (the last top-level
  // location, then the last child at every level below) and shows no children under it.
  const emit = (node: LocationNode, groupKey: string, depth: number, onLastBranch: boolean) => {
    const children = node.kind === "standard" ? node.children : NO_NODES;
    const isExpanded = expanded.has(node.location.path);
    const shown = isExpanded && children.length > 0 ? shownChildren(children, sortBy) : NO_NODES;
    rows.push({
      type: "item",
      location: node.location,
      node,
      kind: node.kind,
      groupKey,
      depth,
      hasChildren: children.length > 0,
      isExpanded,
      isLastInGroup: onLastBranch && shown.length === 0,
    });
    for (let index = 0; index < shown.length; index++)
      emit(shown[index], groupKey, depth + 1, onLastBranch && index === shown.length - 1);
  };

  for (const group of groups) {
    const { locations } = group;
    // The group's last top-level location closes it.
    let last = locations.length - 1;
    while (last >= 0 && childPaths.has(locations[last].path)) last -= 1;
    if (last < 0) continue;
    const collapsedGroup = collapsed.has(group.key);
    rows.push({
      type: "header",
      group,
      isFirstHeader: rows.length === 0,
      collapsed: collapsedGroup,
    });
    if (collapsedGroup) continue;
    for (let index = 0; index <= last; index++) {
      const location = locations[index];
      if (index < last && childPaths.has(location.path)) continue;
      // A top-level location is a root of the tree; a location missing from it (not from this
      // scan result) still gets a row of its own.
      const node = nodeByPath.get(location.path) ?? {
        kind: "standard" as const,
        location,
        children: NO_NODES,
      };
      emit(node, group.key, 0, index === last);
    }
  }
  return rows;
}

// An open parent's children: the standard ones in the list's order, then its remainder.
function shownChildren(children: readonly LocationNode[], sortBy: SortBy): LocationNode[] {
  const standard = children.filter((child) => child.kind === "standard");
  const remainders = children.filter((child) => child.kind === "virtual");
  return [...sortChildLocations(standard, sortBy), ...remainders];
}

// A location is drawn at most once in the list (a top-level location in its one group, a child
// only under its one parent), so its path names its row whatever the grouping: a row that stays
// on the screen through a new grouping or order keeps its view and is not drawn again.
// A header's key holds a NUL, which no path does.
export function rowKey(row: ListRow): string {
  return row.type === "header" ? `group\u0000${row.group.key}` : row.location.path;
}
