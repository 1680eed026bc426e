// A stand-in for the program's side of the page bridge, for tests: it takes the page's posted
// requests on window.webkit.messageHandlers.kestrum and answers through
// window.__KESTRUM_BRIDGE__.receive, as the program does. It is the only test double of the page.
import {
  MESSAGE_HANDLER,
  RECEIVER_GLOBAL,
  type ChannelRef,
  type WireRequest,
} from "../bridge/protocol";

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  // Sends one message on the call's channel argument `onEvent`, in a batch of its own.
  send(message: unknown): void;
}

// Gives the answer (or a promise of it); throwing (or rejecting) with a text or an Error fails the
// call with that text.
type FakeHandler = (call: FakeCall) => unknown;

export interface FakeShell {
  // Every request, in the order posted.
  readonly calls: { cmd: string; args: Record<string, unknown> }[];
  on(cmd: string, handler: FakeHandler): FakeShell;
  // The requests posted for one command.
  callsOf(cmd: string): Record<string, unknown>[];
  // Hands a batch to the page exactly as given.
  deliver(batch: unknown): void;
}

function receiver() {
  const bridge = window[RECEIVER_GLOBAL];
  if (!bridge) throw new Error("the page installed no receiver");
  return bridge;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function installFakeShell(): FakeShell {
  const handlers = new Map<string, FakeHandler>([["plugin:log|write", () => null]]);
  const calls: FakeShell["calls"] = [];

  async function serve(request: WireRequest): Promise<void> {
    const channel = (request.args.onEvent as ChannelRef | undefined)?.channel;
    let sent = 0;
    const call: FakeCall = {
      cmd: request.cmd,
      args: request.args,
      send(message) {
        if (channel === undefined) throw new Error(`${request.cmd} has no channel`);
        receiver().receive([{ channel, seq: sent++, message }]);
      },
    };
    const handler = handlers.get(request.cmd);
    const outcome: Record<string, unknown> = { id: request.id };
    try {
      if (!handler) throw new Error(`no fake for ${request.cmd}`);
      outcome.ok = (await handler(call)) ?? null;
    } catch (error) {
      outcome.error = failureText(error);
    }
    // As the program does: the channel's end marker comes before the call's answer.
    const batch: unknown[] = channel === undefined ? [] : [{ channel, end: sent }];
    receiver().receive([...batch, outcome]);
  }

  window.webkit = {
    messageHandlers: {
      [MESSAGE_HANDLER]: {
        postMessage(text: string) {
          const request = JSON.parse(text) as WireRequest;
          calls.push({ cmd: request.cmd, args: request.args });
          // The program answers later, never inside postMessage.
          queueMicrotask(() => void serve(request));
        },
      },
    },
  };

  const shell: FakeShell = {
    calls,
    on(cmd, handler) {
      handlers.set(cmd, handler);
      return shell;
    },
    callsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
    deliver(batch) {
      receiver().receive(batch);
    },
  };
  return shell;
}

export function removeFakeShell(): void {
  delete window.webkit;
}

// A promise with its resolve and reject, for answers that a test releases by hand.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
