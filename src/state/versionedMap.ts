// A map with versions: each version reads as a whole map of its own that never changes, and a new
// version costs only the entries it sets, not a copy of all the others.
//
// The scan's progress state gets a new location map for every display frame's batch of messages;
// copying a map of tens of thousands of locations for each batch made a scan's garbage grow with
// the square of its locations. Here all versions share one real Map, held by the newest version
// used (the root). Every other version keeps, towards the root, the entries it holds differently
// (with "absent" for an entry it does not have). Reading a version that is not the root first
// makes it the root: the differences on the way are applied to the shared Map and turned around,
// so that the former root now differs from it (Baker's rerooting). Reading the newest version, as
// the views do, costs nothing extra.
//
// Entries are only set, never deleted, from one version to the next, so every version keeps the
// insertion order it was built with: a set of a known key keeps its place, and rerooting removes a
// version's new keys from the end in reverse order and adds them back in their order.

const ABSENT: unique symbol = Symbol("absent");

type Held<V> = V | typeof ABSENT;

interface Root<K, V> {
  map: Map<K, V>;
}

interface Diff<K, V> {
  // The version nearer to the root, and what to set on it, last first, to get this version.
  towardsRoot: VersionedMap<K, V>;
  entries: [K, Held<V>][];
}

export class VersionedMap<K, V> implements ReadonlyMap<K, V> {
  #node: Root<K, V> | Diff<K, V>;

  private constructor(node: Root<K, V> | Diff<K, V>) {
    this.#node = node;
  }

  static empty<K, V>(): VersionedMap<K, V> {
    return new VersionedMap<K, V>({ map: new Map() });
  }

  // A new version: this one with `entries` set in their order (a later one of the same key wins,
  // in the place of the first). This version stays as it was.
  with(entries: Iterable<readonly [K, V]>): VersionedMap<K, V> {
    const map = this.#rooted();
    const undo: [K, Held<V>][] = [];
    for (const [key, value] of entries) {
      undo.push([key, map.has(key) ? (map.get(key) as V) : ABSENT]);
      map.set(key, value);
    }
    if (undo.length === 0) return this;
    const next = new VersionedMap<K, V>({ map });
    this.#node = { towardsRoot: next, entries: undo };
    return next;
  }

  get size(): number {
    return this.#rooted().size;
  }

  get(key: K): V | undefined {
    return this.#rooted().get(key);
  }

  has(key: K): boolean {
    return this.#rooted().has(key);
  }

  forEach(callback: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [key, value] of this.entries()) callback.call(thisArg, value, key, this);
  }

  // The iterators walk a copy of this version's entries, taken at once: reading another version
  // meanwhile moves the root and changes the shared Map.
  entries(): MapIterator<[K, V]> {
    return new Map(this.#rooted()).entries();
  }

  keys(): MapIterator<K> {
    return new Map(this.#rooted()).keys();
  }

  values(): MapIterator<V> {
    return new Map(this.#rooted()).values();
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  // The shared Map, holding this version's entries.
  #rooted(): Map<K, V> {
    const node = this.#node;
    if ("map" in node) return node.map;
    // The path to the root, walked from the root back to this version without recursion: a
    // version read after thousands of newer ones must not run out of stack.
    const path: VersionedMap<K, V>[] = [this];
    let at = node.towardsRoot;
    while (!("map" in at.#node)) {
      path.push(at);
      at = at.#node.towardsRoot;
    }
    const map = at.#node.map;
    for (let i = path.length - 1; i >= 0; i--) {
      const version = path[i];
      const diff = version.#node as Diff<K, V>;
      const former = diff.towardsRoot;
      const redo: [K, Held<V>][] = [];
      for (let e = diff.entries.length - 1; e >= 0; e--) {
        const [key, value] = diff.entries[e];
        redo.push([key, map.has(key) ? (map.get(key) as V) : ABSENT]);
        if (value === ABSENT) map.delete(key);
        else map.set(key, value);
      }
      former.#node = { towardsRoot: version, entries: redo };
      version.#node = { map };
    }
    return map;
  }
}
