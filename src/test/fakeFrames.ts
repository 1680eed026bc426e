// Display frames by hand: stands in for the page's requestAnimationFrame.
import { vi } from "vitest";

export interface FakeFrames {
  pending(): number;
  // Runs the callbacks that were pending when it was called.
  runFrame(): void;
}

export function installFakeFrames(): FakeFrames {
  const callbacks = new Map<number, FrameRequestCallback>();
  let last = 0;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    callbacks.set(++last, callback);
    return last;
  });
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => callbacks.delete(handle));
  return {
    pending: () => callbacks.size,
    runFrame() {
      const due = [...callbacks.values()];
      callbacks.clear();
      for (const callback of due) callback(performance.now());
    },
  };
}
