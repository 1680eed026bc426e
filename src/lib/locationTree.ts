// The tree of nested locations, built from a whole scan result: a parent's children are the
// locations whose parent-map entry names it, followed by a virtual "[uncategorized]" node for the
// part of the parent that no child covers. Only leaves are ever selected through the tree.
import type { CacheLocation, ScanResult } from "../records";

interface StandardNode {
  kind: "standard";
  location: CacheLocation;
  // The standard children in scan-result order, then at most one virtual node.
  children: readonly LocationNode[];
}

interface VirtualNode {
  kind: "virtual";
  location: CacheLocation;
  parentPath: string;
}

export type LocationNode = StandardNode | VirtualNode;

interface LocationTree {
  roots: readonly StandardNode[];
  // Every node of the tree by its location's path, virtual nodes included.
  nodeByPath: ReadonlyMap<string, LocationNode>;
  // The keys of the parent map: the paths that are never top-level. A set, since a property
  // lookup by a path in the parent map costs several times a set's lookup, for every location.
  childPaths: ReadonlySet<string>;
}

const VIRTUAL_PATH_SUFFIX = "/__uncategorized__";

// The remainder of a parent: made up by the page, never sent to the program.
function remainderLocation(parent: CacheLocation, size: number): CacheLocation {
  return {
    path: parent.path + VIRTUAL_PATH_SUFFIX,
    name: "[uncategorized]",
    risk: parent.risk,
    description: "Content not covered by specific cache rules",
    size,
    exists: true,
    requiresElevation: false,
    preserveRoot: false,
    globPattern: false,
    category: parent.category,
  };
}

// Builds the tree and its path lookup in one pass over the result (linear in its size). A
// location whose parent is no location of the result belongs to no tree.
export function indexLocationTree({ locations, parentMap, otherSizes }: ScanResult): LocationTree {
  const childPaths: ReadonlySet<string> = new Set(Object.keys(parentMap));
  const rests = new Map(Object.entries(otherSizes));
  const childrenOf = new Map<string, CacheLocation[]>();
  const roots: CacheLocation[] = [];
  for (const location of locations) {
    if (!childPaths.has(location.path)) {
      roots.push(location);
      continue;
    }
    const parentPath = parentMap[location.path];
    const siblings = childrenOf.get(parentPath);
    if (siblings) siblings.push(location);
    else childrenOf.set(parentPath, [location]);
  }

  const nodeByPath = new Map<string, LocationNode>();
  // Children are reached only from a root downward, and a root has no parent: a cycle in the
  // parent map can never be entered, so this ends.
  const build = (location: CacheLocation): StandardNode => {
    const children: LocationNode[] = (childrenOf.get(location.path) ?? []).map(build);
    const rest = rests.get(location.path) ?? 0;
    if (rest > 0) {
      const remainder: VirtualNode = {
        kind: "virtual",
        location: remainderLocation(location, rest),
        parentPath: location.path,
      };
      nodeByPath.set(remainder.location.path, remainder);
      children.push(remainder);
    }
    const node: StandardNode = { kind: "standard", location, children };
    if (!nodeByPath.has(location.path)) nodeByPath.set(location.path, node);
    return node;
  };
  return { roots: roots.map(build), nodeByPath, childPaths };
}

// Leaf paths per node, computed once per node: a scan result builds new nodes, so the cache never
// holds a stale answer.
const leafCache = new WeakMap<LocationNode, readonly string[]>();

// A childless standard node is its own leaf; a parent's leaves are its children's; a virtual node
// has none, so a parent's path and its remainder are never selected through the tree.
export function collectLeafPaths(node: LocationNode): readonly string[] {
  if (node.kind === "virtual") return [];
  if (node.children.length === 0) return [node.location.path];
  let leaves = leafCache.get(node);
  if (!leaves) {
    leaves = node.children.flatMap((child) => collectLeafPaths(child));
    leafCache.set(node, leaves);
  }
  return leaves;
}

export type SelectionState = "all" | "partial" | "none";

// "none" also when there is nothing to select.
export function selectionStateOf(
  paths: readonly string[],
  selected: ReadonlySet<string>,
): SelectionState {
  let count = 0;
  for (const path of paths) if (selected.has(path)) count += 1;
  return stateOf(count, paths.length);
}

function stateOf(selectedCount: number, total: number): SelectionState {
  if (selectedCount === 0) return "none";
  return selectedCount === total ? "all" : "partial";
}

// The same for locations, by their paths, without a list of the paths.
export function selectionStateOfLocations(
  locations: readonly { path: string }[],
  selected: ReadonlySet<string>,
): SelectionState {
  let count = 0;
  for (const location of locations) if (selected.has(location.path)) count += 1;
  return stateOf(count, locations.length);
}

// Removes every path when all are selected, otherwise adds them all; always a new set.
export function togglePaths(paths: readonly string[], selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  if (selectionStateOf(paths, selected) === "all") for (const path of paths) next.delete(path);
  else for (const path of paths) next.add(path);
  return next;
}
