// Start-up and the project folders: the start-up text gives way to the page, the settings dialog
// adds folders through the folder picker (answered by the test) and removes them, and the store
// file keeps the list across a restart of the program.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { makeCaseHome, writeStandardTree, type CaseHome } from "./harness/fixtures";
import { button, Page } from "./harness/page";
import { READ_SEEN_TEXTS, RECORD_TEXTS } from "./harness/pageScript";
import { REPO_ROOT } from "./harness/paths";
import { waitFor } from "./harness/processes";
import { Program } from "./harness/program";

const world = inject("world");
// The one place the program's version is written by hand.
const { version } = JSON.parse(readFileSync(path.join(REPO_ROOT, "package.json"), "utf8")) as {
  version: string;
};
let caseHome: CaseHome;
let program: Program | undefined;
let page: Page;

// The picker answers two folders and a file, which the dialog passes over.
const pickerAnswer = () =>
  [
    caseHome.projects,
    path.join(caseHome.home, "documents"),
    path.join(caseHome.home, "documents/notes.txt"),
  ].join("\n");

async function startProgram() {
  program = await Program.start(world, caseHome, {
    env: { KESTRUM_TEST_FOLDER_PICKER: pickerAnswer(), KESTRUM_TEST_PAGE_SCRIPT: RECORD_TEXTS },
  });
  page = new Page(program.driver);
}

const storedFolders = () =>
  JSON.parse(readFileSync(caseHome.settingsFile, "utf8")).projectDirectories;

async function folderRows(): Promise<string[]> {
  return page.driver.executeScript<string[]>(
    `return [...document.querySelectorAll("[role=dialog] li [title]")].map((e) => e.title)`,
  );
}

beforeAll(async () => {
  caseHome = makeCaseHome(path.join(world.root, "cases", "settings"));
  writeStandardTree(caseHome);
  await startProgram();
});

afterAll(async () => {
  await program?.stop();
});

describe("start-up", () => {
  it('shows "Initializing..." and then the page with its hint', async () => {
    await page.waitForText('Click "Scan" to find cache files');
    const seen = await page.driver.executeScript<string[]>(READ_SEEN_TEXTS);
    const initializing = seen.indexOf("Initializing...");
    const layout = seen.findIndex((text) => text.includes('Click "Scan" to find cache files'));
    expect(initializing, `texts seen: ${JSON.stringify(seen)}`).toBeGreaterThanOrEqual(0);
    expect(layout).toBeGreaterThan(initializing);

    const text = await page.text();
    expect(text).toContain("Kestrum");
    expect(text).toContain(`v${version}`);
    // The WebDriver session names the version the program was built with as well: its three
    // numbers, which WebKit writes without the last ones when they are 0 ("1.2.0" is "1.2").
    const numbers = version.replace(/[-+].*$/, "").replace(/(\.0){1,2}$/, "");
    const capabilities = await page.driver.getCapabilities();
    expect(capabilities.get("browserVersion")).toBe(numbers);
    expect(await page.isEnabled(button("Scan"))).toBe(true);
    // No list yet: neither the filter bar nor the footer.
    expect(text).not.toContain("Reset All");
    expect(text).not.toContain("Select All");
    await page.screenshot("empty");
  });
});

describe("settings", () => {
  it('starts with "No search paths configured"', async () => {
    await page.click(button("Open settings"));
    const text = await page.dialogText();
    expect(text).toContain("Settings");
    expect(text).toContain("Project Search Paths");
    expect(text).toContain(
      "Add root directories containing your projects. Kestrum will search inside these for build artifacts like node_modules, target, and dist folders.",
    );
    expect(text).toContain("No search paths configured");
    await page.screenshot("settings-empty");
  });

  it("adds the folders the picker answers, passing over a file", async () => {
    await page.click(button("Add Folder"));
    // The folders come one after another, each after its own check.
    const expected = [caseHome.projects, path.join(caseHome.home, "documents")];
    await waitFor("both folders", async () => (await folderRows()).length >= expected.length);
    expect(await folderRows()).toEqual(expected);
    expect(await page.text()).not.toContain("No search paths configured");
    await page.screenshot("settings");
  });

  it("adds nothing twice", async () => {
    await page.click(button("Add Folder"));
    await page.waitForText(caseHome.projects);
    expect(await folderRows()).toEqual([caseHome.projects, path.join(caseHome.home, "documents")]);
  });

  it("removes a folder, and the store file holds the rest", async () => {
    const rows = await page.driver.findElements(button("Remove directory"));
    await rows[1].click();
    await page.waitForNoText(path.join(caseHome.home, "documents"));
    expect(await folderRows()).toEqual([caseHome.projects]);
    // Removing waits for the save: the file holds the list at once.
    expect(storedFolders()).toEqual([caseHome.projects]);
    await page.click(button("Done"));
    await page.waitForNoDialog();
  });

  it("keeps the list when the program ends and shows it after a new start", async () => {
    await program!.close();
    expect(storedFolders()).toEqual([caseHome.projects]);

    await startProgram();
    await page.waitForText('Click "Scan" to find cache files');
    await page.click(button("Open settings"));
    await page.waitForText(caseHome.projects);
    expect(await folderRows()).toEqual([caseHome.projects]);
  });

  it('removes the last folder: "No search paths configured" again, also in the store', async () => {
    await page.click(button("Remove directory"));
    await page.waitForText("No search paths configured");
    expect(storedFolders()).toEqual([]);
    await page.click(button("Done"));
    await program!.close();
    expect(storedFolders()).toEqual([]);
  });
});
