// The lines of the virtualised location list: a header per group, then the group's top-level
// locations with the children of every expanded parent under it.
import type { CacheLocation } from "../records";
import type { SortBy } from "../state/types";
import type { LocationGroup } from "./groupLocations";
import type { LocationNode } from "./locationTree";
import { sortChildLocations } from "./sortLocations";

export interface HeaderRow {
  type: "header";
  group: LocationGroup;
  isFirstHeader: boolean;
  // The group is collapsed: its header closes the group.
  isLastInGroup: boolean;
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
  isLastInGroup: boolean;
}

export type ListRow = HeaderRow | ItemRow;

export interface ListRowInput {
  groups: readonly LocationGroup[];
  parentMap: Readonly<Record<string, string>>;
  nodeByPath: ReadonlyMap<string, LocationNode>;
  collapsed: ReadonlySet<string>;
  expanded: ReadonlySet<string>;
  sortBy: SortBy;
}

// A group whose filtered locations are all children (drawn under a parent elsewhere, or hidden
// with a filtered-out parent) gets no header. Children come from the tree, filtered or not.
export function buildListRows({
  groups,
  parentMap,
  nodeByPath,
  collapsed,
  expanded,
  sortBy,
}: ListRowInput): ListRow[] {
  const rows: ListRow[] = [];

  const emit = (node: LocationNode, groupKey: string, depth: number) => {
    const children = node.kind === "standard" ? node.children : [];
    const isExpanded = expanded.has(node.location.path);
    rows.push({
      type: "item",
      location: node.location,
      node,
      kind: node.kind,
      groupKey,
      depth,
      hasChildren: children.length > 0,
      isExpanded,
      isLastInGroup: false,
    });
    if (!isExpanded || children.length === 0) return;
    const standard = children.filter((child) => child.kind === "standard");
    for (const child of sortChildLocations(standard, sortBy)) emit(child, groupKey, depth + 1);
    for (const child of children) if (child.kind === "virtual") emit(child, groupKey, depth + 1);
  };

  for (const group of groups) {
    const topLevel = group.locations.filter((location) => !Object.hasOwn(parentMap, location.path));
    if (topLevel.length === 0) continue;
    const isCollapsed = collapsed.has(group.key);
    rows.push({
      type: "header",
      group,
      isFirstHeader: rows.length === 0,
      isLastInGroup: isCollapsed,
    });
    if (isCollapsed) continue;
    for (const location of topLevel) {
      // A top-level location is a root of the tree; a location missing from it (not from this
      // scan result) still gets a row of its own.
      const node = nodeByPath.get(location.path) ?? {
        kind: "standard" as const,
        location,
        children: [],
      };
      emit(node, group.key, 0);
    }
    (rows[rows.length - 1] as ItemRow).isLastInGroup = true;
  }
  return rows;
}

export function rowKey(row: ListRow): string {
  return row.type === "header"
    ? `group\u0000${row.group.key}`
    : `item\u0000${row.groupKey}\u0000${row.location.path}`;
}
