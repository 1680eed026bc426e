import { describe, expect, it } from "vitest";
import type { CleanResult } from "../records";
import { NOT_RETRIED_PREFIX, mergeElevatedResult } from "./cleanResults";

const DENIED = "Permission denied (os error 13)";

describe("mergeElevatedResult", () => {
  it.each<[string, Partial<CleanResult>, boolean]>([
    ["removed as itself", { removed: ["/srv/cache"] }, false],
    ["failed as itself", { failed: [["/srv/cache", "refused"]] }, false],
    ["through the contents of a preserved root", { removed: ["/srv/cache/a"] }, false],
    ["through a failure below it", { failed: [["/srv/cache/a/b", "busy"]] }, false],
    ["not at all", {}, true],
    ["only by a neighbour that shares the prefix", { removed: ["/srv/cache-old"] }, true],
  ])("a permission failure the answer names %s", (_, answer, notRetried) => {
    const first: CleanResult = { removed: [], failed: [["/srv/cache", DENIED]], bytesFreed: 0 };
    const elevated: CleanResult = { removed: [], failed: [], bytesFreed: 0, ...answer };
    const merged = mergeElevatedResult(first, elevated);
    const marked = merged.failed.filter(([, message]) => message.startsWith(NOT_RETRIED_PREFIX));
    expect(marked).toEqual(notRetried ? [["/srv/cache", NOT_RETRIED_PREFIX + DENIED]] : []);
  });
});
