// The page's half of the bridge to the program (the wire contract is in protocol.ts). This is the
// only module that touches the web view's globals:
// - `invoke` posts one request through window.webkit.messageHandlers.kestrum and settles when the
//   program's answer arrives; a failure rejects with a `BridgeError` whose message is the program's
//   error text, and `errorText` turns any rejection into the text that the page shows.
// - `Channel` is one call's progress channel: messages are handed to its handler by sequence
//   number, and the end marker releases it once everything before it was handed over.
// - The program delivers answers and channel messages in batches through
//   window.__KESTRUM_BRIDGE__.receive, which this module installs when it is first imported.
// Tests stand at exactly this boundary: they put a fake message handler on window.webkit and
// answer through window.__KESTRUM_BRIDGE__.receive, as the program does.
import {
  MESSAGE_HANDLER,
  RECEIVER_GLOBAL,
  TOKEN_GLOBAL,
  type ChannelId,
  type ChannelRef,
  type RequestId,
  type WireRequest,
} from "./protocol";

interface MessageHandler {
  postMessage(text: string): void;
}

interface BridgeReceiver {
  receive(batch: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    [RECEIVER_GLOBAL]?: BridgeReceiver;
    [TOKEN_GLOBAL]?: string;
  }
}

// A failed call: the message is the program's error text, unchanged.
export class BridgeError extends Error {
  constructor(text: string) {
    super(text);
    this.name = "BridgeError";
  }
}

export const BRIDGE_UNAVAILABLE = "The program's page bridge is not available";

// The text of a failure, as the page shows it: a command's error text unchanged.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (error: BridgeError) => void;
  channels: Channel<unknown>[];
}

const pendingCalls = new Map<RequestId, PendingCall>();
const openChannels = new Map<ChannelId, Channel<never>>();
let lastRequestId = 0;
let lastChannelId = 0;

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  installReceiver();
  const channels = Object.values(args).filter((arg) => arg instanceof Channel);
  const handler = window.webkit?.messageHandlers?.[MESSAGE_HANDLER];
  if (!handler) {
    for (const channel of channels) channel.callSettled();
    return Promise.reject(new BridgeError(BRIDGE_UNAVAILABLE));
  }
  const id = ++lastRequestId;
  // The program takes requests only with the token it gave this page load.
  const request: WireRequest = { id, cmd, args, token: window[TOKEN_GLOBAL] ?? "" };
  return new Promise<T>((resolve, reject) => {
    pendingCalls.set(id, { resolve: resolve as (value: unknown) => void, reject, channels });
    try {
      // Channels in `args` serialise themselves as {"channel": C}.
      handler.postMessage(JSON.stringify(request));
    } catch (error) {
      pendingCalls.delete(id);
      for (const channel of channels) channel.callSettled();
      reject(new BridgeError(errorText(error)));
    }
  });
}

// One call's progress channel. Create it, set `onmessage`, pass it as the call's `onEvent`.
export class Channel<T> {
  readonly id: ChannelId;
  #handler: ((message: T) => void) | null = null;
  #next = 0;
  #early = new Map<number, unknown>();
  #end: number | null = null;

  constructor() {
    installReceiver();
    this.id = ++lastChannelId;
    openChannels.set(this.id, this as Channel<never>);
  }

  set onmessage(handler: ((message: T) => void) | null) {
    this.#handler = handler;
  }

  get onmessage(): ((message: T) => void) | null {
    return this.#handler;
  }

  toJSON(): ChannelRef {
    return { channel: this.id };
  }

  // Called by the bridge's receiver only: one message with its sequence number.
  deliver(seq: number, message: unknown): void {
    if (seq < this.#next || this.#early.has(seq)) return; // a repeat: already handed over or held
    this.#early.set(seq, message);
    while (this.#early.has(this.#next)) {
      const next = this.#early.get(this.#next);
      this.#early.delete(this.#next);
      this.#next += 1;
      // A handler that was never set drops the message. One that throws must not stop the
      // messages behind it.
      try {
        this.#handler?.(next as T);
      } catch (error) {
        console.error("bridge: a channel handler failed", error);
      }
    }
    this.#releaseWhenDone();
  }

  // Called by the bridge's receiver only: the end marker, `count` messages were sent in all.
  end(count: number): void {
    this.#end = count;
    this.#releaseWhenDone();
  }

  // Called by the bridge only, when the call that owns the channel has its answer. The end marker
  // comes before the answer, so a channel without one was never used (the call was refused before
  // it ran): nothing more will arrive on it.
  callSettled(): void {
    if (this.#end === null) this.#release();
  }

  #releaseWhenDone(): void {
    if (this.#end !== null && this.#next >= this.#end) this.#release();
  }

  #release(): void {
    openChannels.delete(this.id);
    this.#early.clear();
  }
}

function receive(batch: unknown): void {
  if (!Array.isArray(batch)) {
    console.error("bridge: a delivery that is not a batch was ignored", batch);
    return;
  }
  for (const item of batch) {
    // One bad item must not hold up the rest of the batch: the calls and channels behind it
    // would never settle.
    try {
      receiveOne(item);
    } catch (error) {
      console.error("bridge: delivering a message failed", error);
    }
  }
}

function receiveOne(item: unknown): void {
  if (typeof item !== "object" || item === null) {
    console.error("bridge: an item that is not an object was ignored", item);
    return;
  }
  const wire = item as Record<string, unknown>;
  if (typeof wire.channel === "number") {
    const channel = openChannels.get(wire.channel);
    if (!channel) return; // released already, or not ours: nothing listens
    if (typeof wire.end === "number") channel.end(wire.end);
    else if (typeof wire.seq === "number") channel.deliver(wire.seq, wire.message);
    return;
  }
  if (typeof wire.id !== "number") {
    // The program could not read a text that the page posted; no call waits for this.
    console.error("bridge: the program refused a posted text:", wire.error);
    return;
  }
  const call = pendingCalls.get(wire.id);
  if (!call) return;
  pendingCalls.delete(wire.id);
  for (const channel of call.channels) channel.callSettled();
  if ("error" in wire) call.reject(new BridgeError(errorText(wire.error)));
  else call.resolve(wire.ok ?? null);
}

function installReceiver(): void {
  if (window[RECEIVER_GLOBAL]?.receive === receive) return;
  window[RECEIVER_GLOBAL] = { receive };
}

installReceiver();
