// Projects with odd names, scanned and cleaned in the window: a folder whose name holds a
// right-to-left override (U+202E) shows in order, with the override as a visible escape, in its
// row, the administrator prompt and the result; a name with a line feed shows the escape too; a
// folder whose name is not UTF-8 is left out, and the scan shows everything else.
import { chmodSync, chownSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { makeCaseHome, writeStoredFolders, writeTree, type CaseHome } from "./harness/fixtures";
import { button, Page } from "./harness/page";
import { waitFor } from "./harness/processes";
import { Program } from "./harness/program";
import { giveToTestUser, testUser } from "./harness/testUser";

const world = inject("world");
let caseHome: CaseHome;
let program: Program | undefined;
let page: Page;

const RLO = "rlo\u202Eexe.txt";
const RLO_SHOWN = "rlo⟨U+202E⟩exe.txt";
const NEWLINE = "new\nline";
const project = (name: string) => path.join(caseHome.projects, name);
// The folder below the override's node_modules that the program's user may not empty.
const SEALED = "node_modules/sealed";

// A project folder named by bytes that are not UTF-8: "bad", 0xFF, 0xFE.
const badProject = () =>
  Buffer.concat([Buffer.from(caseHome.projects + "/bad"), Buffer.from([0xff, 0xfe])]);
const below = (folder: Buffer, relative: string) =>
  Buffer.concat([folder, Buffer.from(`/${relative}`)]);

function writeProjects(): void {
  const layout: Record<string, number | string> = {};
  for (const [name, size] of [
    [RLO, 3_000],
    [NEWLINE, 2_000],
    ["plain", 1_000],
  ] as const) {
    layout[`${name}/package.json`] = "{}\n";
    layout[`${name}/node_modules/pkg/index.js`] = size;
  }
  layout[`${RLO}/${SEALED}/lib.js`] = 500;
  writeTree(caseHome.projects, layout);
  const bad = badProject();
  mkdirSync(below(bad, "node_modules/pkg"), { recursive: true });
  writeFileSync(below(bad, "package.json"), "{}\n");
  writeFileSync(below(bad, "node_modules/pkg/index.js"), Buffer.alloc(4_000));
  giveToTestUser(caseHome.dir);
  const sealed = path.join(project(RLO), SEALED);
  if (testUser.suiteIsRoot) {
    chownSync(sealed, 0, 0);
    chownSync(path.join(sealed, "lib.js"), 0, 0);
  } else {
    chmodSync(sealed, 0o555);
  }
}

// The item rows of the list as drawn: the exact path (from the tooltip) and the text shown.
const itemRows = async () => (await page.rows()).filter((row) => row.kind === "item");

beforeAll(async () => {
  caseHome = makeCaseHome(path.join(world.root, "cases", "odd-names"));
  mkdirSync(caseHome.projects, { recursive: true });
  // The store first: it gives the whole home to the test user, the sealed folder included.
  writeStoredFolders(caseHome, [caseHome.projects]);
  writeProjects();
  program = await Program.start(world, caseHome);
  page = new Page(program.driver);
  await page.waitForText('Click "Scan" to find cache files');
});

afterAll(async () => {
  await program?.stop();
});

describe("odd names", () => {
  it("a scan with a folder whose name is not UTF-8 shows every other location", async () => {
    await page.click(button("Scan"));
    await page.waitForText("Reset All");
    const paths = async () =>
      (await itemRows())
        .map((row) => row.path)
        .filter((shown) => shown?.startsWith(caseHome.projects));
    await waitFor("the three projects", async () => (await paths()).length === 3);
    expect((await paths())?.sort()).toEqual(
      [RLO, NEWLINE, "plain"].map((name) => path.join(project(name), "node_modules")).sort(),
    );
    const text = await page.text();
    expect(text).not.toContain("path contains invalid UTF-8 characters");
    // The page shows the name left out nowhere, not even with its bytes replaced.
    expect(text).not.toContain("bad\uFFFD");
  });

  it("shows the override and the line feed as escapes, and the path in its real order", async () => {
    const rows = await itemRows();
    const odd = rows.find((row) => row.path === path.join(project(RLO), "node_modules"))!;
    expect(odd.text).toContain(`(${RLO_SHOWN})`);
    expect(odd.text).toContain(`${RLO_SHOWN}/node_modules`);
    const newline = rows.find((row) => row.path === path.join(project(NEWLINE), "node_modules"))!;
    expect(newline.text).toContain("(new⟨U+000A⟩line)");

    // As drawn: the escape stands left of "node_modules" on the path line, and the project's
    // label ends in its closing parenthesis.
    const drawn = await page.driver.executeScript<{ escapeRight: number; folderLeft: number }>(
      `const reveal = document.querySelector(arguments[0]);
       const mark = reveal.querySelector("[data-escape]");
       const walker = document.createTreeWalker(reveal, NodeFilter.SHOW_TEXT);
       let folder = null;
       for (let node = walker.nextNode(); node; node = walker.nextNode()) {
         const at = node.textContent.indexOf("node_modules");
         if (at >= 0) { folder = document.createRange(); folder.setStart(node, at); folder.setEnd(node, at + 12); }
       }
       return { escapeRight: mark.getBoundingClientRect().right, folderLeft: folder.getBoundingClientRect().left };`,
      `button[title=${JSON.stringify(`Reveal ${path.join(project(RLO), "node_modules")}`)}]`,
    );
    expect(drawn.escapeRight).toBeLessThanOrEqual(drawn.folderLeft);
    await page.screenshot("odd-names-list");
  });

  it("cleans the override's node_modules by its exact path; the prompt and the result show it escaped", async () => {
    const target = path.join(project(RLO), "node_modules");
    await page.toggleRow(target);
    await page.click(button("Clean 1 items"));
    await page.dialogText();
    await page.click(button("Delete"));
    await page.waitForText("Administrator access needed");
    const prompt = await page.dialogText();
    expect(prompt).toContain(`${RLO_SHOWN}/node_modules`);
    expect(prompt).not.toContain("\u202E");
    await page.screenshot("odd-names-administrator-access");
    await page.click(button("Skip"));

    await page.waitForText("Cleaning Complete");
    const result = await page.dialogText();
    expect(result).toContain("Failed to remove 1 items:");
    expect(result).toContain(
      `${path.join(caseHome.projects, RLO_SHOWN)}/node_modules: Permission denied (os error 13)`,
    );
    expect(result).not.toContain("\u202E");
    await page.screenshot("odd-names-result");
    await page.click(button("OK"));
    await page.waitForNoDialog();

    // Gone: what the user could remove of the folder chosen; everything else stays.
    expect(existsSync(path.join(target, "pkg"))).toBe(false);
    expect(existsSync(path.join(project(RLO), SEALED, "lib.js"))).toBe(true);
    expect(existsSync(path.join(project(RLO), "package.json"))).toBe(true);
    expect(existsSync(path.join(project(NEWLINE), "node_modules/pkg/index.js"))).toBe(true);
    expect(existsSync(path.join(project("plain"), "node_modules/pkg/index.js"))).toBe(true);
    expect(existsSync(below(badProject(), "node_modules/pkg/index.js"))).toBe(true);
  });
});
