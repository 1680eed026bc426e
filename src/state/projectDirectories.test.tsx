import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { fakeStartUp, renderApp, step } from "../test/renderApp";
import { addFoldersFromPicker, removeFolder } from "./projectDirectories";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  removeFakeShell();
});

async function appWithFolders(folders: string[]) {
  const store = fakeStartUp(shell, folders);
  const view = await renderApp();
  return { ...view, store };
}

describe("adding a project folder", () => {
  it("appends it and saves the whole list", async () => {
    const { result, store } = await appWithFolders(["/a"]);
    await step(() => result.current.app.addProjectDirectory("/b"));
    expect(result.current.app.projectDirectories).toEqual(["/a", "/b"]);
    expect(store.saved).toEqual([["/a", "/b"]]);
  });

  it("changes and saves nothing for a folder already in the list", async () => {
    const { result, store } = await appWithFolders(["/a"]);
    await step(() => result.current.app.addProjectDirectory("/a"));
    expect(result.current.app.projectDirectories).toEqual(["/a"]);
    expect(store.saved).toEqual([]);
    expect(shell.callsOf("plugin:store|set")).toEqual([]);
  });

  it("keeps the folder shown when the save fails", async () => {
    const { result } = await appWithFolders([]);
    shell.on("plugin:store|save", () => {
      throw new Error("disk full");
    });
    await step(() => result.current.app.addProjectDirectory("/b"));
    expect(result.current.app.projectDirectories).toEqual(["/b"]);
    expect(shell.callsOf("plugin:log|write")[0].message).toContain("disk full");
  });
});

describe("removing a project folder", () => {
  it("drops every entry of it once the save succeeded", async () => {
    const { result, store } = await appWithFolders(["/a", "/b"]);
    const error = await step(() => removeFolder(result.current.app.removeProjectDirectory, "/a"));
    expect(error).toBeNull();
    expect(result.current.app.projectDirectories).toEqual(["/b"]);
    expect(store.saved).toEqual([["/b"]]);
  });

  it("keeps the list and names the failure when the save fails", async () => {
    const { result } = await appWithFolders(["/a", "/b"]);
    shell.on("plugin:store|save", () => {
      throw new Error("read-only file system");
    });
    const error = await step(() => removeFolder(result.current.app.removeProjectDirectory, "/a"));
    expect(error).toBe("Failed to remove: read-only file system");
    expect(result.current.app.projectDirectories).toEqual(["/a", "/b"]);
  });
});

describe("after a failed start-up", () => {
  async function appThatFailedToStart(stored: string[]) {
    const store = fakeStartUp(shell, stored);
    shell.on("init_rules", () => {
      throw new Error("no rules");
    });
    const view = await renderApp();
    expect(view.result.current.app.projectDirectories).toEqual([]);
    return { ...view, store };
  }

  it("an added folder joins the stored ones instead of replacing them", async () => {
    const { result, store } = await appThatFailedToStart(["/a", "/b"]);
    await step(() => result.current.app.addProjectDirectory("/c"));
    await step(() => result.current.app.addProjectDirectory("/a"));
    expect(store.saved).toEqual([["/a", "/b", "/c"]]);
    expect(result.current.app.projectDirectories).toEqual(["/a", "/b", "/c"]);
  });

  it("a removal takes the folder out of the stored list", async () => {
    const { result, store } = await appThatFailedToStart(["/a", "/b"]);
    await step(() => result.current.app.removeProjectDirectory("/a"));
    expect(store.saved).toEqual([["/b"]]);
    expect(result.current.app.projectDirectories).toEqual(["/b"]);
  });

  it("writes nothing while the stored list cannot be read", async () => {
    const { result, store } = await appThatFailedToStart(["/a"]);
    shell.on("plugin:store|get", () => {
      throw new Error("store unreadable");
    });
    await step(() => result.current.app.addProjectDirectory("/c"));
    const error = await step(() => removeFolder(result.current.app.removeProjectDirectory, "/c"));
    expect(error).toBe("Failed to remove: store unreadable");
    expect(store.saved).toEqual([]);
    expect(result.current.app.projectDirectories).toEqual(["/c"]);
  });
});

describe("addFoldersFromPicker", () => {
  function fakeDisk(folders: string[], broken: string[] = []) {
    shell.on("plugin:fs|stat", ({ args }) => {
      const path = args.path as string;
      if (broken.includes(path)) throw new Error(`cannot read ${path}`);
      return { isDirectory: folders.includes(path), isFile: !folders.includes(path) };
    });
  }

  it("asks for several folders and adds those that are folders, in order", async () => {
    const { result } = await appWithFolders([]);
    shell.on("plugin:dialog|open", () => ["/x", "/notes.txt", "/y"]);
    fakeDisk(["/x", "/y"]);
    const error = await step(() => addFoldersFromPicker(result.current.app.addProjectDirectory));
    expect(error).toBeNull();
    expect(shell.callsOf("plugin:dialog|open")[0]).toMatchObject({
      directory: true,
      multiple: true,
    });
    expect(result.current.app.projectDirectories).toEqual(["/x", "/y"]);
  });

  it("stops at a failing metadata call and keeps what it added before", async () => {
    const { result } = await appWithFolders([]);
    shell.on("plugin:dialog|open", () => ["/x", "/gone", "/y"]);
    fakeDisk(["/x", "/y"], ["/gone"]);
    const error = await step(() => addFoldersFromPicker(result.current.app.addProjectDirectory));
    expect(error).toBe("cannot read /gone");
    expect(result.current.app.projectDirectories).toEqual(["/x"]);
  });

  it.each([
    ["a cancelled picker changes nothing", () => null, null],
    [
      "a failing picker names its failure",
      () => {
        throw new Error("dialog not allowed: no window");
      },
      "dialog not allowed: no window",
    ],
  ])("%s", async (_, picker, expected) => {
    const { result, store } = await appWithFolders(["/a"]);
    shell.on("plugin:dialog|open", picker);
    const add = vi.fn(result.current.app.addProjectDirectory);
    const error = await step(() => addFoldersFromPicker(add));
    expect(error).toBe(expected);
    expect(add).not.toHaveBeenCalled();
    expect(store.saved).toEqual([]);
  });
});
