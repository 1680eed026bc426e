import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CleanResult } from "../records";
import { installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { location } from "../test/locationFixtures";
import { fakeStartUp, renderApp, step } from "../test/renderApp";
import { NOT_RETRIED_PREFIX } from "./cleanResults";

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => {
  removeFakeShell();
});

const LOCATIONS = [
  location("/home/u/.cache/pip"),
  location("/home/u/.npm"),
  location("managed://docker/images", { managedStrategy: "docker", managedOptionId: "images" }),
  location("managed://podman/cache", { managedStrategy: "podman", managedOptionId: "cache" }),
  location("managed://docker/volumes", { managedStrategy: "docker", managedOptionId: "volumes" }),
  // A strategy without an option id is deleted directly.
  location("/var/lib/thing", { managedStrategy: "docker", managedOptionId: "" }),
];

const result = (partial: Partial<CleanResult>): CleanResult => ({
  removed: [],
  failed: [],
  bytesFreed: 0,
  ...partial,
});

async function appWithSelection(selection: string[]) {
  fakeStartUp(shell);
  const view = await renderApp();
  await step(() =>
    view.result.current.app.setScanResult({
      locations: LOCATIONS,
      parentMap: { "/home/u/.npm/_cacache": "/home/u/.npm" },
      otherSizes: { "/home/u/.npm": 5 },
    }),
  );
  await step(() => view.result.current.app.setSelected(new Set(selection)));
  return view;
}

type View = Awaited<ReturnType<typeof appWithSelection>>;

const paths = (view: View) => view.result.current.app.locations.map((l) => l.path);

describe("runClean", () => {
  it("with nothing selected answers nothing and calls nothing", async () => {
    const view = await appWithSelection([]);
    const callsBefore = shell.calls.length;
    expect(await step(() => view.result.current.clean.runClean())).toBeNull();
    expect(shell.calls.length).toBe(callsBefore);
  });

  it("deletes direct paths in selection order and drops the removed ones from the list", async () => {
    const view = await appWithSelection(["/home/u/.npm", "/nowhere", "/home/u/.cache/pip"]);
    shell.on("clean", ({ args }) =>
      result({ removed: (args.paths as string[]).slice(0, 2), bytesFreed: 300 }),
    );
    const answer = await step(() => view.result.current.clean.runClean());

    const [args] = shell.callsOf("clean");
    expect(args).toMatchObject({
      paths: ["/home/u/.npm", "/nowhere", "/home/u/.cache/pip"],
      dryRun: false,
      onEvent: { channel: expect.any(Number) },
    });
    expect(shell.callsOf("clean_managed")).toEqual([]);
    expect(answer).toEqual(result({ removed: ["/home/u/.npm", "/nowhere"], bytesFreed: 300 }));
    expect(paths(view)).not.toContain("/home/u/.npm");
    expect(paths(view)).toContain("/home/u/.cache/pip");
    expect(view.result.current.app.scanResult.otherSizes).toEqual({ "/home/u/.npm": 5 });
    expect(view.result.current.app.selected.size).toBe(0);
    expect(view.result.current.clean.cleaning).toBe(false);
  });

  it("cleans managed options once per strategy, in selection order, and never calls clean", async () => {
    const view = await appWithSelection([
      "managed://docker/volumes",
      "managed://podman/cache",
      "managed://docker/images",
    ]);
    shell.on("clean_managed", ({ args }) =>
      result({ removed: [`managed://${args.strategy}`], bytesFreed: 10 }),
    );
    const answer = await step(() => view.result.current.clean.runClean());
    expect(shell.callsOf("clean_managed")).toEqual([
      { strategy: "docker", options: ["volumes", "images"] },
      { strategy: "podman", options: ["cache"] },
    ]);
    expect(shell.callsOf("clean")).toEqual([]);
    expect(answer).toEqual(
      result({ removed: ["managed://docker", "managed://podman"], bytesFreed: 20 }),
    );
  });

  it("reports a failing strategy as a failure and goes on with the next", async () => {
    const view = await appWithSelection([
      "/var/lib/thing",
      "managed://docker/images",
      "managed://podman/cache",
    ]);
    shell.on("clean", () => result({ removed: ["/var/lib/thing"], bytesFreed: 7 }));
    shell.on("clean_managed", ({ args }) => {
      if (args.strategy === "docker") throw new Error("Not available: docker not found");
      return result({ failed: [["managed://podman/cache", "busy"]], bytesFreed: 1 });
    });
    const answer = await step(() => view.result.current.clean.runClean());
    expect(shell.callsOf("clean")[0].paths).toEqual(["/var/lib/thing"]);
    expect(answer).toEqual(
      result({
        removed: ["/var/lib/thing"],
        failed: [
          ["managed://docker", "Not available: docker not found"],
          ["managed://podman/cache", "busy"],
        ],
        bytesFreed: 8,
      }),
    );
  });

  it("shows a failing clean in the banner and keeps the list and the selection", async () => {
    const view = await appWithSelection(["/home/u/.npm"]);
    await step(() => view.result.current.app.setError("earlier"));
    shell.on("clean", () => {
      throw new Error("poisoned lock: another task failed inside");
    });
    expect(await step(() => view.result.current.clean.runClean())).toBeNull();
    const { app, clean } = view.result.current;
    expect(app.error).toBe("poisoned lock: another task failed inside");
    expect(app.locations).toBe(LOCATIONS);
    expect([...app.selected]).toEqual(["/home/u/.npm"]);
    expect(clean.cleaning).toBe(false);
  });

  it("keeps a location whose removed path is written another way", async () => {
    const view = await appWithSelection(["/home/u/.npm"]);
    shell.on("clean", () => result({ removed: ["/home/u/.npm/"] }));
    await step(() => view.result.current.clean.runClean());
    expect(paths(view)).toContain("/home/u/.npm");
  });
});

describe("the retry with administrator access", () => {
  const FIRST = result({
    removed: ["/home/u/.cache/pip"],
    failed: [
      ["/home/u/.npm", "Permission Denied (os error 13)"],
      ["/var/lib/thing", "Operation not permitted (os error 1)"],
    ],
    bytesFreed: 100,
  });

  // Runs a clean that meets permission failures and stops at the prompt.
  async function cleanUpToThePrompt(managed?: string) {
    const view = await appWithSelection([
      "/home/u/.cache/pip",
      "/home/u/.npm",
      "/var/lib/thing",
      ...(managed ? ["managed://docker/images"] : []),
    ]);
    shell.on("clean", () => FIRST);
    shell.on("clean_managed", () => {
      throw new Error(`Command failed: ${managed}`);
    });
    let answer!: Promise<CleanResult | null>;
    await step(() => {
      answer = view.result.current.clean.runClean();
    });
    return { view, answer };
  }

  it("asks only for the failures that name a denied permission, in any case", async () => {
    const { view } = await cleanUpToThePrompt();
    const { clean } = view.result.current;
    expect(clean.showElevation).toBe(true);
    expect(clean.elevationPaths).toEqual(["/home/u/.npm"]);
    expect(clean.cleaning).toBe(true);
  });

  it("opens no prompt when no failure names a denied permission", async () => {
    const view = await appWithSelection(["/var/lib/thing"]);
    shell.on("clean", () => result({ failed: [["/var/lib/thing", "Operation not permitted"]] }));
    const answer = await step(() => view.result.current.clean.runClean());
    expect(answer?.failed).toEqual([["/var/lib/thing", "Operation not permitted"]]);
    expect(view.result.current.clean.showElevation).toBe(false);
  });

  it("granted: the elevated answer takes the place of the permission failures", async () => {
    const { view, answer } = await cleanUpToThePrompt();
    shell.on("clean_elevated", () =>
      result({ removed: ["/home/u/.npm"], failed: [["/home/u/.npm/x", "busy"]], bytesFreed: 50 }),
    );
    await step(() => view.result.current.clean.grantElevation());
    expect(shell.callsOf("clean_elevated")).toEqual([{ paths: ["/home/u/.npm"] }]);
    expect(await answer).toEqual(
      result({
        removed: ["/home/u/.cache/pip", "/home/u/.npm"],
        failed: [
          ["/var/lib/thing", "Operation not permitted (os error 1)"],
          ["/home/u/.npm/x", "busy"],
        ],
        bytesFreed: 150,
      }),
    );
    const { app, clean } = view.result.current;
    expect(app.locations.map((l) => l.path)).not.toContain("/home/u/.npm");
    expect(clean).toMatchObject({ showElevation: false, elevationPaths: [], cleaning: false });
  });

  it("granted: a path the elevated clean leaves out stays a failure, marked not retried", async () => {
    const { view, answer } = await cleanUpToThePrompt("permission denied on docker.sock");
    expect(view.result.current.clean.elevationPaths).toEqual(["/home/u/.npm", "managed://docker"]);
    shell.on("clean_elevated", () => result({ removed: ["/home/u/.npm"], bytesFreed: 50 }));
    await step(() => view.result.current.clean.grantElevation());
    expect((await answer)?.failed).toEqual([
      ["/var/lib/thing", "Operation not permitted (os error 1)"],
      ["managed://docker", `${NOT_RETRIED_PREFIX}Command failed: permission denied on docker.sock`],
    ]);
  });

  it("granted: a preserved root whose entries the retry took all leaves the list", async () => {
    const root = "/var/cache/apt/archives";
    const view = await appWithSelection([]);
    await step(() =>
      view.result.current.app.setScanResult({
        locations: [location(root, { preserveRoot: true }), location("/home/u/.npm")],
        parentMap: {},
        otherSizes: {},
      }),
    );
    await step(() => view.result.current.app.setSelected(new Set([root])));
    const denied = "Permission denied (os error 13)";
    shell.on("clean", () =>
      result({
        failed: [
          [`${root}/a.deb`, denied],
          [`${root}/b.deb`, denied],
        ],
      }),
    );
    let answer!: Promise<CleanResult | null>;
    await step(() => {
      answer = view.result.current.clean.runClean();
    });
    expect(view.result.current.clean.elevationPaths).toEqual([`${root}/a.deb`, `${root}/b.deb`]);
    shell.on("clean_elevated", () =>
      result({ removed: [`${root}/a.deb`, `${root}/b.deb`], bytesFreed: 30 }),
    );
    await step(() => view.result.current.clean.grantElevation());
    expect(await answer).toEqual(
      result({ removed: [`${root}/a.deb`, `${root}/b.deb`], bytesFreed: 30 }),
    );
    expect(paths(view)).toEqual(["/home/u/.npm"]);
  });

  it("skipped: the permission failures stay in the result", async () => {
    const { view, answer } = await cleanUpToThePrompt();
    await step(() => view.result.current.clean.skipElevation());
    expect(await answer).toEqual(FIRST);
    expect(shell.callsOf("clean_elevated")).toEqual([]);
    expect(view.result.current.clean).toMatchObject({ showElevation: false, cleaning: false });
    expect(view.result.current.app.selected.size).toBe(0);
  });

  it("a failing elevated clean shows in the banner and counts as skipped", async () => {
    const { view, answer } = await cleanUpToThePrompt();
    shell.on("clean_elevated", () => {
      throw new Error("Elevation failed: dismissed");
    });
    await step(() => view.result.current.clean.grantElevation());
    expect(await answer).toEqual(FIRST);
    expect(view.result.current.app.error).toBe("Elevation failed: dismissed");
    expect(view.result.current.clean.cleaning).toBe(false);
  });

  it("a second answer to the prompt does nothing", async () => {
    const { view, answer } = await cleanUpToThePrompt();
    shell.on("clean_elevated", () => result({ removed: ["/home/u/.npm"] }));
    await step(async () => {
      const { grantElevation, skipElevation } = view.result.current.clean;
      await Promise.all([grantElevation(), grantElevation()]);
      skipElevation();
    });
    expect(shell.callsOf("clean_elevated")).toHaveLength(1);
    expect((await answer)?.removed).toEqual(["/home/u/.cache/pip", "/home/u/.npm"]);
  });
});
