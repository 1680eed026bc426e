import { describe, expect, it } from "vitest";
import { VersionedMap } from "./versionedMap";

// The same small linear congruential sequence every run.
function numbers(seed: number): (below: number) => number {
  let state = seed;
  return (below) => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state % below;
  };
}

describe("VersionedMap", () => {
  // Against plain copies: versions made from any earlier version and read in any order must
  // each hold exactly their own entries, in the order a Map built the same way has them.
  it.each([1, 2, 3])("reads every version as a copied Map would (sequence %i)", (seed) => {
    const next = numbers(seed);
    const versions: VersionedMap<string, number>[] = [VersionedMap.empty()];
    const copies: Map<string, number>[] = [new Map()];
    for (let step = 0; step < 300; step++) {
      const from = next(versions.length);
      if (next(3) === 0) {
        expect([...versions[from].entries()]).toEqual([...copies[from].entries()]);
        expect(versions[from].size).toBe(copies[from].size);
        continue;
      }
      // A few keys, new ones and known ones, some twice in one version.
      const entries = Array.from(
        { length: 1 + next(4) },
        () => [`k${next(12)}`, step] as [string, number],
      );
      versions.push(versions[from].with(entries));
      const copy = new Map(copies[from]);
      for (const [key, value] of entries) copy.set(key, value);
      copies.push(copy);
    }
    versions.forEach((version, i) => {
      const key = `k${i % 12}`;
      expect(version.get(key)).toBe(copies[i].get(key));
      expect(version.has(key)).toBe(copies[i].has(key));
      expect([...version.keys()]).toEqual([...copies[i].keys()]);
    });
  });

  it("reads the first of very many versions without running out of stack", () => {
    const first = VersionedMap.empty<number, number>().with([[0, 0]]);
    let last = first;
    for (let i = 1; i <= 100_000; i++) last = last.with([[i % 10, i]]);
    expect([...first.entries()]).toEqual([[0, 0]]);
    expect(last.get(9)).toBe(99_999);
    expect(last.size).toBe(10);
  });

  it("gives back the same version when nothing is set", () => {
    const version = VersionedMap.empty<string, number>().with([["a", 1]]);
    expect(version.with([])).toBe(version);
  });
});
