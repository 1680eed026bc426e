import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { BRIDGE_UNAVAILABLE, BridgeError, Channel, errorText, invoke } from "./transport";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  removeFakeShell();
});

function message(channel: Channel<unknown>, seq: number) {
  return { channel: channel.id, seq, message: `m${seq}` };
}

function listen(channel: Channel<unknown>): unknown[] {
  const received: unknown[] = [];
  channel.onmessage = (m) => received.push(m);
  return received;
}

describe("invoke", () => {
  it("posts the command with its named arguments, a channel as its reference", async () => {
    const posted: string[] = [];
    window.webkit!.messageHandlers!.kestrum = { postMessage: (text) => posted.push(text) };
    Object.defineProperty(window, "__KESTRUM_TOKEN__", { value: "t0k3n", configurable: true });
    const channel = new Channel<unknown>();
    void invoke("scan", { onEvent: channel, maxDepth: 5 });
    delete (window as { __KESTRUM_TOKEN__?: string }).__KESTRUM_TOKEN__;
    const request = JSON.parse(posted[0]);
    expect(request).toEqual({
      id: expect.any(Number),
      cmd: "scan",
      args: { onEvent: { channel: channel.id }, maxDepth: 5 },
      token: "t0k3n",
    });
  });

  it("resolves with the answer and rejects with the command's error text", async () => {
    shell.on("get_category_metadata", () => ({ node: { name: "Node" } }));
    shell.on("init_rules", () => {
      throw new Error("Failed to read rules: no such file");
    });
    await expect(invoke("get_category_metadata")).resolves.toEqual({ node: { name: "Node" } });
    const failure = await invoke("init_rules").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(BridgeError);
    expect(errorText(failure)).toBe("Failed to read rules: no such file");
  });

  it("settles each call by its own id when answers come in another order", async () => {
    const posted: { id: number }[] = [];
    window.webkit!.messageHandlers!.kestrum = {
      postMessage: (text) => posted.push(JSON.parse(text)),
    };
    const first = invoke("a");
    const second = invoke("b");
    shell.deliver([
      { id: posted[1].id, ok: "second" },
      { id: posted[0].id, error: "first failed" },
    ]);
    await expect(second).resolves.toBe("second");
    await expect(first).rejects.toThrow("first failed");
  });

  it("fails with a text of its own when the page runs outside the program", async () => {
    removeFakeShell();
    await expect(invoke("init_rules")).rejects.toThrow(BRIDGE_UNAVAILABLE);
  });
});

describe("Channel", () => {
  it("hands messages over by sequence number whatever order they arrive in", () => {
    const channel = new Channel<unknown>();
    const received = listen(channel);
    shell.deliver([1, 0, 3, 2, 4].map((seq) => message(channel, seq)));
    expect(received).toEqual(["m0", "m1", "m2", "m3", "m4"]);
  });

  it("holds a message until the ones before it arrived, across batches", () => {
    const channel = new Channel<unknown>();
    const received = listen(channel);
    shell.deliver([message(channel, 1)]);
    expect(received).toEqual([]);
    shell.deliver([message(channel, 0)]);
    expect(received).toEqual(["m0", "m1"]);
  });

  it("an early end marker releases the channel only after the last message", () => {
    const channel = new Channel<unknown>();
    const received = listen(channel);
    shell.deliver([message(channel, 0), { channel: channel.id, end: 3 }, message(channel, 2)]);
    expect(received).toEqual(["m0"]);
    shell.deliver([message(channel, 1)]);
    expect(received).toEqual(["m0", "m1", "m2"]);
    // Released: nothing reaches the handler any more.
    shell.deliver([message(channel, 3)]);
    expect(received).toEqual(["m0", "m1", "m2"]);
  });

  it("drops the messages while no handler is set and ignores repeats", () => {
    const channel = new Channel<unknown>();
    shell.deliver([message(channel, 0)]);
    const received = listen(channel);
    shell.deliver([message(channel, 1), message(channel, 1), message(channel, 0)]);
    expect(received).toEqual(["m1"]);
  });

  it("is released with the answer of a call that never used it", async () => {
    const posted: { id: number }[] = [];
    window.webkit!.messageHandlers!.kestrum = {
      postMessage: (text) => posted.push(JSON.parse(text)),
    };
    const channel = new Channel<unknown>();
    const received = listen(channel);
    const call = invoke("scan", { onEvent: channel });
    shell.deliver([{ id: posted[0].id, error: "invalid args `maxDepth` for command `scan`" }]);
    await expect(call).rejects.toThrow("invalid args");
    shell.deliver([message(channel, 0)]);
    expect(received).toEqual([]);
  });

  it("goes on with the batch after a handler that throws or an item it cannot read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.on("clean", () => "done");
    const channel = new Channel<unknown>();
    const received: unknown[] = [];
    channel.onmessage = (m) => {
      received.push(m);
      if (m === "m0") throw new Error("handler fault");
    };
    shell.deliver([message(channel, 0), 42, null, message(channel, 1)]);
    expect(received).toEqual(["m0", "m1"]);
    await expect(invoke("clean")).resolves.toBe("done");
  });
});

describe("errorText", () => {
  it.each([
    ["an Error", new BridgeError("Rules not initialized"), "Rules not initialized"],
    ["a text", "Helper exited with error: boom", "Helper exited with error: boom"],
    ["another value", { code: 5 }, '{"code":5}'],
  ])("of %s", (_, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
