// The scan's progress: the reducer that applies the scan's messages to `ScanState`, and the batcher
// that holds the frequent messages until the next display frame.
//
// A scan sends hundreds of thousands of messages. The reducer folds a whole batch into one new
// state: the new location map is a version of the old one with the batch's entries set
// (versionedMap.ts), so that a batch costs what it changes rather than a copy of every location
// found so far, and the error list is copied once per batch and filled in place while it is still
// private to the fold. The state handed in is never changed.
import type { CacheLocation, ScanEvent } from "../records";
import type { ScanState } from "./types";
import { VersionedMap } from "./versionedMap";

type ScanFields = Omit<ScanState, "locations" | "errors">;
type ScanError = ScanState["errors"][number];

const INITIAL_FIELDS: ScanFields = {
  status: "idle",
  totalPaths: 0,
  pathsScanned: 0,
  currentPath: null,
  totalSizeFound: 0,
  sizesCalculated: 0,
};

export const INITIAL_SCAN_STATE: ScanState = {
  ...INITIAL_FIELDS,
  locations: VersionedMap.empty(),
  errors: [],
};

// The state being folded: the location map it started from with the entries the batch set (in
// the order first set), and an error list that belongs to the fold alone once copied.
interface Draft {
  state: ScanFields;
  locations: VersionedMap<string, CacheLocation>;
  set: Map<string, CacheLocation>;
  errors: readonly ScanError[];
  ownErrors: ScanError[] | null;
  changed: boolean;
}

function ownedErrors(draft: Draft): ScanError[] {
  if (!draft.ownErrors) {
    draft.ownErrors = [...draft.errors];
    draft.errors = draft.ownErrors;
  }
  return draft.ownErrors;
}

function knownLocation(draft: Draft, path: string): CacheLocation | undefined {
  return draft.set.get(path) ?? draft.locations.get(path);
}

function apply(draft: Draft, event: ScanEvent): void {
  switch (event.type) {
    case "started": {
      draft.state = { ...INITIAL_FIELDS, status: "scanning", totalPaths: event.totalPaths };
      draft.locations = VersionedMap.empty();
      draft.set = new Map();
      draft.ownErrors = [];
      draft.errors = draft.ownErrors;
      break;
    }
    case "searching":
      draft.state = { ...draft.state, currentPath: event.path, pathsScanned: event.pathsScanned };
      break;
    case "found":
      // A second "found" for a path replaces the entry and keeps its place.
      draft.set.set(event.location.path, event.location);
      break;
    case "sizeCalculated": {
      const known = knownLocation(draft, event.path);
      if (known) draft.set.set(event.path, { ...known, size: event.size });
      draft.state = {
        ...draft.state,
        status: "sizing",
        totalSizeFound: draft.state.totalSizeFound + event.size,
        sizesCalculated: draft.state.sizesCalculated + 1,
      };
      break;
    }
    case "completed":
      draft.state = { ...draft.state, status: "complete", currentPath: null };
      break;
    case "error":
      ownedErrors(draft).push({ path: event.path ?? null, message: event.message });
      break;
    default:
      // A message of a kind this page does not know changes nothing.
      return;
  }
  draft.changed = true;
}

// A map handed in from elsewhere (a test's own state) becomes the first version of its own.
function versioned(
  locations: ReadonlyMap<string, CacheLocation>,
): VersionedMap<string, CacheLocation> {
  return locations instanceof VersionedMap
    ? locations
    : VersionedMap.empty<string, CacheLocation>().with(locations);
}

// Applies the messages in order. Gives back `state` itself when none of them changes anything.
export function reduceScanEvents(state: ScanState, events: readonly ScanEvent[]): ScanState {
  const { locations, errors, ...fields } = state;
  const draft: Draft = {
    state: fields,
    locations: versioned(locations),
    set: new Map(),
    errors,
    ownErrors: null,
    changed: false,
  };
  for (const event of events) apply(draft, event);
  if (!draft.changed) return state;
  const next = draft.set.size > 0 ? draft.locations.with(draft.set) : draft.locations;
  return { ...draft.state, locations: next, errors: draft.errors };
}

// One per scan. Holds "found" and "sizeCalculated" messages and the newest "searching" message
// until the next display frame and hands them over together; any other message first hands over
// what is held, so the channel's order holds across kinds ("completed" comes after every "found"
// and "sizeCalculated" before it). `receive` gets each hand-over as one list.
export class ScanEventBatcher {
  readonly #receive: (events: readonly ScanEvent[]) => void;
  #searching: ScanEvent | null = null;
  #found: ScanEvent[] = [];
  #sizes: ScanEvent[] = [];
  #frame: number | null = null;

  constructor(receive: (events: readonly ScanEvent[]) => void) {
    this.#receive = receive;
  }

  push(event: ScanEvent): void {
    switch (event.type) {
      case "searching":
        this.#searching = event;
        break;
      case "found":
        this.#found.push(event);
        break;
      case "sizeCalculated":
        this.#sizes.push(event);
        break;
      default: {
        const held = this.#takeHeld();
        held.push(event);
        this.#receive(held);
        return;
      }
    }
    this.#requestFrame();
  }

  flush(): void {
    this.cancel();
    const held = this.#takeHeld();
    if (held.length > 0) this.#receive(held);
  }

  // Withdraws the pending frame; what is held stays held.
  cancel(): void {
    if (this.#frame !== null) window.cancelAnimationFrame(this.#frame);
    this.#frame = null;
  }

  #requestFrame(): void {
    if (this.#frame !== null) return;
    this.#frame = window.requestAnimationFrame(() => {
      this.#frame = null;
      this.flush();
    });
  }

  // Everything held, in hand-over order: the "found" messages, the "sizeCalculated" messages, then
  // the newest "searching" message. The holds are empty afterwards.
  #takeHeld(): ScanEvent[] {
    const held = this.#found.concat(this.#sizes);
    if (this.#searching) held.push(this.#searching);
    this.#found = [];
    this.#sizes = [];
    this.#searching = null;
    return held;
  }
}
