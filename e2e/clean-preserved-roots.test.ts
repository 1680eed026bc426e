// Folders whose contents are cleaned while the folder itself stays, which the program's user may
// not empty, cleaned as a person would: a package archive that belongs to root (like APT's) and
// the user's own cache folder with a folder of root's inside. "Delete" fails entry by entry,
// "Grant Access" goes through the real pkexec and the helper, and what is gone, what stays on the
// disk and what the result and the list show is checked against the test's own tree.
import {
  existsSync,
  lchownSync,
  lstatSync,
  readFileSync,
  readdirSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import {
  DOCKER_ANSWERS,
  makeCaseHome,
  snapshot,
  writeDockerAnswers,
  writeTree,
  without,
  type CaseHome,
  type Snapshot,
  type TreeLayout,
} from "./harness/fixtures";
import { button, Page, waitForList } from "./harness/page";
import { Program } from "./harness/program";
import { giveToTestUser } from "./harness/testUser";

const world = inject("world");

const ARCHIVES = "system/archives";
const USER_CACHE = "user-cache";
// Below the home; root owns the archive folder with everything in it, and the folder of root's in
// the user's cache.
const TREE: TreeLayout = {
  "system/archives/a.deb": 300_000,
  "system/archives/b.deb": 200_000,
  "system/archives/partial/c.deb": 50_000,
  // A neighbour whose name begins like the archive's; no rule names it.
  "system/archives2/d.deb": 70_000,
  "user-cache/tool/blob.bin": 120_000,
  "user-cache/root-owned/data.bin": 80_000,
  "documents/notes.txt": "keep me\n",
};
const OWNED_BY_ROOT = [ARCHIVES, `${USER_CACHE}/root-owned`];
// A link in the archive to a file outside it: it goes as a link, the file stays.
const LINK = `${ARCHIVES}/notes`;

// The rules of this case: the two folders, and the container client, whose build cache prune is
// refused for want of rights, which the helper cannot do anything about.
const RULES = `version: 2
managed_caches:
  name: Managed
  rules:
    - name: Docker
      strategy: docker
      risk: MEDIUM
      description: Unused images and build cache
system_caches:
  name: System
  rules:
    - path: ~/${ARCHIVES}
      name: Package archives
      risk: LOW
      description: Packages a package manager downloaded
      platforms: [linux]
      requires_elevation: true
      preserve_root: true
    - path: ~/${USER_CACHE}
      name: User cache
      risk: HIGH
      description: The user's cache folder
      platforms: [linux]
      preserve_root: true
`;
const DOCKER_DENIED =
  "permission denied while trying to connect to the Docker daemon socket at unix:///var/run/docker.sock";

let caseHome: CaseHome;
let program: Program | undefined;
let page: Page;
let before: Snapshot;

const home = (relative: string) => path.join(caseHome.home, relative);

const SNAPSHOT_ROOTS = ["system", USER_CACHE, "documents"];
const takeSnapshot = (): Snapshot => {
  const all: Snapshot = new Map();
  for (const root of SNAPSHOT_ROOTS) {
    for (const [relative, entry] of snapshot(home(root))) all.set(path.join(root, relative), entry);
  }
  return all;
};

function giveToRoot(target: string): void {
  const visit = (entry: string) => {
    lchownSync(entry, 0, 0);
    if (lstatSync(entry).isDirectory()) {
      for (const name of readdirSync(entry)) visit(path.join(entry, name));
    }
  };
  visit(target);
}

async function topLevelRows(): Promise<string[]> {
  return (await page.rows())
    .filter((row) => row.kind === "item" && row.depth === 0)
    .map((row) => (row.path === null ? row.name : path.relative(caseHome.home, row.path)));
}

const waitForRows = (expected: string[]) => waitForList(topLevelRows, expected);

// Root's powers make the folders of root's; the real pkexec needs the suite's own polkit.
describe.skipIf(world.noPolkitReason !== null)("preserved roots the user may not empty", () => {
  beforeAll(async () => {
    caseHome = makeCaseHome(path.join(world.root, "cases", "preserved-roots"));
    writeTree(caseHome.home, TREE);
    symlinkSync(home("documents/notes.txt"), home(LINK));
    giveToTestUser(caseHome.dir);
    for (const folder of [...OWNED_BY_ROOT, LINK]) giveToRoot(home(folder));
    writeDockerAnswers(caseHome, {
      ...DOCKER_ANSWERS,
      "prune-builder.out": "",
      "prune-builder.err": `${DOCKER_DENIED}\n`,
      "prune-builder.status": "1",
    });
    const programDir = world.ownRulesProgramDir;
    writeFileSync(path.join(programDir, "rules", "cache_rules.yaml"), RULES);
    before = takeSnapshot();
    program = await Program.start(world, caseHome, { programDir });
    page = new Page(program.driver);
    await page.waitForText('Click "Scan" to find cache files');
  });

  afterAll(async () => {
    await program?.stop();
  });

  it("finds both folders and the container client's options", async () => {
    await page.click(button("Scan"));
    await page.waitForText("Reset All");
    await waitForRows([
      USER_CACHE,
      "Docker: All unused images",
      ARCHIVES,
      "Docker: Build cache",
      "Docker: Dangling images",
    ]);
  });

  it('"Delete" fails entry by entry, and "Grant Access" empties both through the helper', async () => {
    await page.toggleRow(home(ARCHIVES));
    await page.toggleRow(home(USER_CACHE));
    await page.toggleRowNamed("Docker: Build cache");
    await page.click(button("Clean 3 items"));
    await page.dialogText();
    await page.click(button("Delete"));

    await page.waitForText("Administrator access needed");
    const prompt = await page.dialogText();
    expect(prompt).toContain("6 items couldn't be deleted due to insufficient permissions.");
    for (const entry of ["a.deb", "b.deb", "partial", "notes"]) {
      expect(prompt).toContain(home(`${ARCHIVES}/${entry}`));
    }
    expect(prompt).toContain(home(`${USER_CACHE}/root-owned`));
    expect(prompt).toContain("managed://docker/build_cache");
    await page.screenshot("administrator-access-preserved-roots");
    await page.click(button("Grant Access"));

    await page.waitForText("Cleaning Complete", 60000);
    const result = await page.dialogText();
    // The user's own part of the cache went first, the rest through the helper; the link counts
    // nothing, as its file stays. Freed: the cache's 120,000 B and 80,000 B and the archive's
    // 300,000 B, 200,000 B and 50,000 B.
    expect(result).toContain("Successfully removed 6 items, freed 732.42 KB");
    // What the helper cannot take stays as it was, marked.
    expect(result).toContain("Failed to remove 1 items:");
    expect(result).toContain(
      `managed://docker/build_cache: Not retried with administrator access: ${DOCKER_DENIED}`,
    );
    expect(result).not.toContain("a.deb");
    await page.screenshot("cleaning-complete-preserved-roots");
    await page.click(button("OK"));
    await page.waitForNoDialog();
  });

  it("left both folders in place and empty, and everything else byte for byte", () => {
    for (const folder of [ARCHIVES, USER_CACHE]) {
      expect(lstatSync(home(folder)).isDirectory(), folder).toBe(true);
      expect(readdirSync(home(folder)), folder).toEqual([]);
    }
    expect(lstatSync(home(ARCHIVES)).uid).toBe(0);
    expect(readFileSync(home("documents/notes.txt"), "utf8")).toBe("keep me\n");
    expect(existsSync(home("system/archives2/d.deb"))).toBe(true);
    const entriesOf = (folder: string) =>
      [...before.keys()].filter((entry) => entry.startsWith(`${folder}/`));
    expect(takeSnapshot()).toEqual(
      without(before, [...entriesOf(ARCHIVES), ...entriesOf(USER_CACHE)]),
    );
  });

  it("dropped both folders from the list; the refused option stays", async () => {
    await waitForRows([
      "Docker: All unused images",
      "Docker: Build cache",
      "Docker: Dangling images",
    ]);
    expect(await page.footerCounts()).toMatch(/^0 selected \(0\.00 B\) \//);
  });
});
