import { describe, expect, it } from "vitest";
import type { CleanResult } from "../records";
import { location } from "../test/locationFixtures";
import { NOT_RETRIED_PREFIX, emptiedByRetry, mergeElevatedResult } from "./cleanResults";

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

describe("emptiedByRetry", () => {
  const ROOT = "/var/cache/apt/archives";
  const denied = (entry: string): [string, string] => [entry, DENIED];
  const BEFORE: CleanResult = {
    removed: [],
    failed: [denied(`${ROOT}/a.deb`), denied(`${ROOT}/partial`)],
    bytesFreed: 0,
  };
  const TAKEN: CleanResult = {
    removed: [`${ROOT}/a.deb`, `${ROOT}/partial`],
    failed: [],
    bytesFreed: 9,
  };

  it.each<[string, Partial<CleanResult>, Partial<CleanResult>, boolean]>([
    ["the retry took every entry", {}, TAKEN, true],
    ["an entry still failed", {}, { ...TAKEN, failed: [[`${ROOT}/partial/b.deb`, "busy"]] }, false],
    ["the root itself failed", {}, { ...TAKEN, failed: [[ROOT, "refused"]] }, false],
    ["nothing below it had failed", { failed: [denied("/srv/other/x")] }, TAKEN, false],
    ["it was removed already", { removed: [ROOT] }, { ...TAKEN, removed: [ROOT] }, false],
    ["only a neighbour's entries failed", { failed: [denied(`${ROOT}-old/x`)] }, TAKEN, false],
  ])("a requested preserved root when %s", (_, before, final, emptied) => {
    const locations = [location(ROOT, { preserveRoot: true })];
    expect(
      emptiedByRetry(locations, [ROOT], { ...BEFORE, ...before }, { ...TAKEN, ...final }),
    ).toEqual(emptied ? [ROOT] : []);
  });

  it("takes only preserved roots that the clean was asked for", () => {
    const plain = [location(ROOT)];
    const preserved = [location(ROOT, { preserveRoot: true })];
    expect(emptiedByRetry(plain, [ROOT], BEFORE, TAKEN)).toEqual([]);
    expect(emptiedByRetry(preserved, [`${ROOT}/a.deb`], BEFORE, TAKEN)).toEqual([]);
  });
});
