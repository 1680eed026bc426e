// The shared state and its flows, rendered against the stand-in program.
import { act, renderHook, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import type { CategoryMetadataMap } from "../records";
import { AppProvider, useApp } from "../state/AppProvider";
import { useClean } from "../state/useClean";
import { useScan } from "../state/useScan";
import { useUpdater } from "../state/useUpdater";
import type { FakeShell } from "./fakeShell";

export const METADATA: CategoryMetadataMap = {
  node: { name: "Node.js" },
  rust: { name: "Rust", description: "Cargo" },
};

// An in-memory settings store behind the store operations. `saved` holds what each save wrote
// under "projectDirectories".
export function fakeStore(shell: FakeShell, initial: Record<string, unknown> = {}) {
  const data = new Map(Object.entries(initial));
  const saved: unknown[] = [];
  shell
    .on("plugin:store|load", () => 1)
    .on("plugin:store|get", ({ args }) => {
      const key = args.key as string;
      return { exists: data.has(key), value: data.get(key) ?? null };
    })
    .on("plugin:store|set", ({ args }) => {
      data.set(args.key as string, args.value);
      return null;
    })
    .on("plugin:store|save", () => {
      saved.push(data.get("projectDirectories"));
      return null;
    });
  return { data, saved };
}

// A start-up that succeeds with these folders and the category metadata.
export function fakeStartUp(shell: FakeShell, folders?: string[]) {
  shell.on("init_rules", () => null).on("get_category_metadata", () => METADATA);
  return fakeStore(shell, folders ? { projectDirectories: folders } : {});
}

export async function renderApp() {
  const view = renderHook(
    () => ({ app: useApp(), scan: useScan(), clean: useClean(), updater: useUpdater() }),
    { wrapper: AppProvider },
  );
  await waitFor(() => expect(view.result.current.app.initialized).toBe(true));
  return view;
}

// Runs a step that changes the state and waits for what it sets off.
export async function step<T>(run: () => Promise<T> | T): Promise<T> {
  let value!: T;
  await act(async () => {
    value = await run();
  });
  return value;
}
