// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CacheLocation } from "../records";
import type { SortBy } from "../state/types";
import { location, scanResult } from "../test/locationFixtures";
import { groupLocations } from "./groupLocations";
import { buildListRows, type ListRow } from "./listRows";
import { indexLocationTree } from "./locationTree";

// A HIGH parent with a LOW child and a HIGH child; a LOW parent with a remainder; a MEDIUM child
// whose parent is a LOW location filtered out below.
const result = scanResult(
  [
    location("/p", { risk: "HIGH", size: 100 }),
    location("/p/low", { risk: "LOW", size: 10, name: "b" }),
    location("/p/high", { risk: "HIGH", size: 30, name: "a" }),
    location("/r", { risk: "LOW", size: 50 }),
    location("/hidden", { risk: "LOW", size: 60 }),
    location("/hidden/m", { risk: "MEDIUM", size: 8 }),
  ],
  { "/p/low": "/p", "/p/high": "/p", "/hidden/m": "/hidden" },
  { "/r": 25 },
);

function rows(
  options: {
    filtered?: CacheLocation[];
    collapsed?: string[];
    expanded?: string[];
    sortBy?: SortBy;
  } = {},
): ListRow[] {
  const sortBy = options.sortBy ?? "size-desc";
  const filtered = options.filtered ?? result.locations.filter((l) => l.path !== "/hidden");
  const { nodeByPath, childPaths } = indexLocationTree(result);
  return buildListRows({
    groups: groupLocations(filtered, "risk", sortBy, {}),
    childPaths,
    nodeByPath,
    collapsed: new Set(options.collapsed),
    expanded: new Set(options.expanded),
    sortBy,
  });
}

// One text per row: "# KEY" for headers (with "first" and, when collapsed, "last" marks), indentation per depth,
// "+"/"-" for a closed or open parent and "." for a leaf, "~" for a remainder, "|" for the end.
const describeRows = (list: ListRow[]) =>
  list.map((row) =>
    row.type === "header"
      ? `# ${row.group.key}${row.isFirstHeader ? " first" : ""}${row.collapsed ? " last" : ""}`
      : `${"  ".repeat(row.depth)}${row.kind === "virtual" ? "~" : row.hasChildren ? (row.isExpanded ? "-" : "+") : "."}${row.location.path}${row.isLastInGroup ? " |" : ""}`,
  );

describe("buildListRows", () => {
  it("skips a group that holds only children, and lists top-level locations closed", () => {
    // MEDIUM holds only /hidden/m, whose parent is filtered out; LOW's /p/low is drawn under /p.
    expect(describeRows(rows())).toEqual(["# HIGH first", "+/p |", "# LOW", "+/r |"]);
  });

  it("expands parents into their children from the tree, sorted, then the remainder", () => {
    expect(describeRows(rows({ expanded: ["/p", "/r"] }))).toEqual([
      "# HIGH first",
      "-/p",
      "  ./p/high",
      "  ./p/low |",
      "# LOW",
      "-/r",
      "  ~/r/__uncategorized__ |",
    ]);
    expect(describeRows(rows({ expanded: ["/p"], sortBy: "name" })).slice(1, 4)).toEqual([
      "-/p",
      "  ./p/high",
      "  ./p/low |",
    ]);
    expect(describeRows(rows({ expanded: ["/p"], sortBy: "size-asc" })).slice(1, 4)).toEqual([
      "-/p",
      "  ./p/low",
      "  ./p/high |",
    ]);
  });

  it("shows a parent's children when none of them passes the filters", () => {
    const onlyParent = result.locations.filter((l) => l.path === "/p");
    expect(describeRows(rows({ filtered: onlyParent, expanded: ["/p"] }))).toEqual([
      "# HIGH first",
      "-/p",
      "  ./p/high",
      "  ./p/low |",
    ]);
  });

  it("closes a group with its last line only, also when an earlier parent is open", () => {
    expect(describeRows(rows({ filtered: result.locations, expanded: ["/hidden"] }))).toEqual([
      "# HIGH first",
      "+/p |",
      "# LOW",
      "-/hidden",
      "  ./hidden/m",
      "+/r |",
    ]);
  });

  it("a collapsed group is only its header, which closes it", () => {
    expect(describeRows(rows({ collapsed: ["HIGH"], expanded: ["/p"] }))).toEqual([
      "# HIGH first last",
      "# LOW",
      "+/r |",
    ]);
  });

  it("nests to any depth", () => {
    const deep = scanResult(
      [location("/a"), location("/a/b"), location("/a/b/c")],
      { "/a/b": "/a", "/a/b/c": "/a/b" },
      {},
    );
    const { nodeByPath, childPaths } = indexLocationTree(deep);
    const list = buildListRows({
      groups: groupLocations(deep.locations, "risk", "size-desc", {}),
      childPaths,
      nodeByPath,
      collapsed: new Set(),
      expanded: new Set(["/a", "/a/b"]),
      sortBy: "size-desc",
    });
    expect(describeRows(list)).toEqual(["# LOW first", "-/a", "  -/a/b", "    ./a/b/c |"]);
  });
});
