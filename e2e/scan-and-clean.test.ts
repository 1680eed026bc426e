// One program start over the standard tree, used as a person would: a scan with its progress
// view, the list grouped by risk with the sizes of the test's own tree, a parent with its children
// and its remainder, the filters, copying and revealing a path, and then cleans: a row, a parent,
// a group header and the container client's options, a folder the program's user may not empty
// ("Skip", then "Grant Access" through pkexec), with everything not chosen left byte for byte.
import { existsSync, readFileSync, symlinkSync } from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import {
  SEALED_FOLDER,
  STANDARD_TREE,
  dockerCalls,
  holdDocker,
  makeCaseHome,
  releaseDocker,
  snapshot,
  layoutSize,
  without,
  writeDockerAnswers,
  writeStandardTree,
  writeStoredFolders,
  type CaseHome,
  type Snapshot,
} from "./harness/fixtures";
import { again, button, checkbox, choice, filterButton, Page, waitForList } from "./harness/page";
import { READ_SEEN_TEXTS, RECORD_TEXTS } from "./harness/pageScript";
import { run, waitFor } from "./harness/processes";
import { Program } from "./harness/program";
import { asTestUser } from "./harness/testUser";
import { TOOLS_DIR } from "./harness/paths";

const world = inject("world");
let caseHome: CaseHome;
let program: Program | undefined;
let page: Page;
let before: Snapshot;

const home = (relative: string) => path.join(caseHome.home, relative);
const size = (relative: string) => layoutSize(STANDARD_TREE, relative);

// What a clean may touch, and what the snapshot compares: the test's own folders in the home.
const SNAPSHOT_ROOTS = ["projects", ".cache", ".npm", "documents"];
const takeSnapshot = (): Snapshot => {
  const all: Snapshot = new Map();
  for (const root of SNAPSHOT_ROOTS) {
    for (const [relative, entry] of snapshot(home(root))) all.set(path.join(root, relative), entry);
  }
  return all;
};

async function itemRows() {
  return (await page.rows()).filter((row) => row.kind === "item");
}

async function headers(): Promise<string[]> {
  return (await page.rows()).filter((row) => row.kind === "header").map((row) => row.text);
}

// The top-level item rows as "name" or, for rows that show a path, the path relative to the home.
// The machine's own folders that the rules name (/tmp, /var/tmp, /var/cache/apt/archives) are not
// the test's: what they hold (the web view's files in /tmp, say) is left out.
const FOREIGN = ["/tmp", "/var/tmp", "/var/cache/apt/archives"];
const isForeign = (row: { path: string | null }) => row.path !== null && FOREIGN.includes(row.path);

async function topLevelRows(): Promise<string[]> {
  return (await itemRows())
    .filter((row) => row.depth === 0 && !isForeign(row))
    .map((row) =>
      row.path === null
        ? row.name
        : row.path.startsWith(caseHome.home + "/")
          ? path.relative(caseHome.home, row.path)
          : row.path,
    );
}

const waitForRows = (expected: string[]) => waitForList(topLevelRows, expected);

const openPanels = () =>
  page.driver.executeScript<number>(
    'return document.querySelectorAll("[id^=headlessui-popover-panel]").length',
  );

// Opens a filter's dropdown, does `act` in it and closes it again with a click on its button;
// the single-choice lists (Group, Sort) close by themselves.
async function inDropdown(caption: string, act: () => Promise<void>): Promise<void> {
  await page.click(filterButton(caption));
  await waitFor("the dropdown to open", async () => (await openPanels()) === 1);
  await act();
  if (caption !== "Group:" && caption !== "Sort:") await page.click(filterButton(caption));
  await waitFor("the dropdown to close", async () => (await openPanels()) === 0);
}

const filterLabel = (caption: string): Promise<string> =>
  page.driver.executeScript<string>(
    `const caption = [...document.querySelectorAll("span")].find(
       (element) => element.textContent.trim() === arguments[0]);
     return caption?.parentElement.querySelector("button")?.textContent.trim() ?? "";`,
    caption,
  );

// The rows of the list with the default filters, top to bottom: the groups by risk, each largest
// first; children of ~/.cache are inside it, not at the top; /tmp and /var/tmp (empty) and the
// options of the container client that would free nothing are not shown.
const DEFAULT_ROWS = [
  ".cache",
  "Docker: All unused images",
  "projects/ml-tool/.venv",
  "projects/api-server/target",
  "projects/web-app/node_modules",
  ".npm/_cacache",
  "projects/locked-app/node_modules",
  "Docker: Build cache",
  "Docker: Dangling images",
];

beforeAll(async () => {
  caseHome = makeCaseHome(path.join(world.root, "cases", "scan"));
  writeStandardTree(caseHome);
  // Links out of a folder that will be cleaned, to a folder and a file that must stay.
  symlinkSync(home("documents"), home("projects/web-app/node_modules/.bin/documents"));
  symlinkSync(home("documents/report.pdf"), home("projects/web-app/node_modules/report.pdf"));
  writeStoredFolders(caseHome, [caseHome.projects]);
  writeDockerAnswers(caseHome);
  holdDocker(caseHome);
  before = takeSnapshot();
  program = await Program.start(world, caseHome, {
    env: { KESTRUM_TEST_PAGE_SCRIPT: RECORD_TEXTS },
  });
  page = new Page(program.driver);
  await page.waitForText('Click "Scan" to find cache files');
});

afterAll(async () => {
  await program?.stop();
});

describe("scan", () => {
  it("shows the progress view while it runs, then the list grouped by risk", async () => {
    await page.click(button("Scan"));
    await page.find(By.css("[role=progressbar][aria-label='Scan progress']"));
    await page.waitForText("Scanning...");
    const during = await page.text();
    expect(during).toMatch(/Found \d+\.\d\d (B|KB|MB|GB) across \d+ items?/);
    expect(during).toMatch(/Discovering cache files...|Calculating sizes... \d+ of \d+/);
    expect(during).not.toContain("Reset All");
    expect(await page.isEnabled(button("Scanning..."))).toBe(false);
    await page.screenshot("scanning");
    // The settings open during a scan too.
    await page.click(button("Open settings"));
    expect(await page.dialogText()).toContain(caseHome.projects);
    await page.click(button("Done"));
    await page.waitForNoDialog();
    releaseDocker(caseHome);

    await page.waitForText("Reset All");
    const seen = await page.driver.executeScript<string[]>(READ_SEEN_TEXTS);
    expect(seen.some((text) => text.includes("Discovering cache files..."))).toBe(true);
    await waitForRows(DEFAULT_ROWS);
    // The groups count the machine's own folders too, but their sizes are not the test's.
    const foreign = (await itemRows()).filter(isForeign).map((row) => row.path);
    const apt = foreign.includes("/var/cache/apt/archives");
    const highCount = 1 + foreign.filter((folder) => folder !== "/var/cache/apt/archives").length;
    expect(await headers()).toEqual([
      expect.stringMatching(new RegExp(`^High Risk ${highCount} items `)),
      // The container client's 2 GB of unused images and the 5,300,016 B of .venv.
      "Medium Risk 2 items 1.87 GB",
      apt
        ? expect.stringMatching(/^Low Risk 10 items /)
        : // pip, Yarn, thumbnails, npm, both node_modules folders and target, with the client's
          // 1.5 kB of build cache and 15 B of dangling images: 19,932,525 B.
          "Low Risk 9 items 19.01 MB",
    ]);
    await page.screenshot("list");
  });

  it("shows each location with the size of the test's own tree", async () => {
    const shown = new Map((await itemRows()).map((row) => [row.path ?? row.name, row.size]));
    for (const [relative, text] of [
      [".cache", "2.76 MB"], // 2,895,003 B
      [".npm/_cacache", "1.38 MB"], // 1,450,000 B
      ["projects/web-app/node_modules", "2.46 MB"], // 2,580,010 B
      ["projects/api-server/target", "12.59 MB"], // 13,200,000 B
      ["projects/ml-tool/.venv", "5.05 MB"], // 5,300,016 B
      ["projects/locked-app/node_modules", "132.81 KB"], // 136,000 B
    ]) {
      expect(shown.get(home(relative)), relative).toBe(text);
    }
    expect(shown.get("Docker: All unused images")).toBe("1.86 GB"); // "2GB": 2,000,000,000 B
    expect(shown.get("Docker: Build cache")).toBe("1.46 KB"); // "1.5kB": 1,500 B
    expect(shown.get("Docker: Dangling images")).toBe("15.00 B");
    // Shown: the nine rows, the three children of ~/.cache, and the machine's own folders that
    // hold anything.
    const shownCount = 12 + FOREIGN.filter((folder) => shown.has(folder)).length;
    expect(await page.footerCounts()).toMatch(
      new RegExp(`^0 selected \\(0\\.00 B\\) / ${shownCount} shown / \\d+ total \\(`),
    );
  });

  it("expands ~/.cache into its children, largest first, and the remainder", async () => {
    await page.expandRow(home(".cache"));
    const cacheRows = async () =>
      (await itemRows())
        .filter((row) => row.depth === 1)
        .map((row) => [row.name, row.size, row.italic, row.checked]);
    await waitFor("the children of ~/.cache", async () => (await cacheRows()).length === 4);
    expect(await cacheRows()).toEqual([
      ["pip cache", "1.62 MB", false, "false"], // 1,700,000 B
      ["Yarn cache", "800.78 KB", false, "false"], // 820,000 B
      ["Thumbnail cache", "43.95 KB", false, "false"], // 45,000 B
      // What no child covers: some-editor's 330,003 B.
      ["[uncategorized]", "322.27 KB", true, null],
    ]);
    const uncategorized = (await itemRows()).find((row) => row.name === "[uncategorized]")!;
    expect(uncategorized.path).toBeNull();
    expect(uncategorized.text).not.toContain("Content not covered");
    await page.screenshot("list-expanded");
    // Closed again, so that every row of the list fits in the window for the cases below.
    await page.expandRow(home(".cache"));
    await waitFor("the children to go", async () => (await cacheRows()).length === 0);
  });
});

describe("groups", () => {
  it("a click on a group's header closes it and another opens it", async () => {
    const mediumHeader = By.xpath(
      "//*[@data-row]//button[@aria-expanded][starts-with(normalize-space(.), 'Medium Risk')]",
    );
    await page.click(mediumHeader);
    await waitForRows(
      DEFAULT_ROWS.filter(
        (row) => row !== "Docker: All unused images" && row !== "projects/ml-tool/.venv",
      ),
    );
    expect(
      await page.driver.executeScript<string>(
        `return [...document.querySelectorAll("[data-row] button[aria-expanded]")]
           .find((header) => header.textContent.startsWith("Medium Risk"))?.ariaExpanded`,
      ),
    ).toBe("false");
    // The header stays, with its count and size.
    expect((await headers())[1]).toMatch(/^Medium Risk 2 items /);
    await page.click(mediumHeader);
    await waitForRows(DEFAULT_ROWS);
  });
});

describe("filters", () => {
  // Each case starts from the default filters, also after another one failed.
  afterEach(async () => {
    if ((await openPanels()) > 0) await page.driver.actions().sendKeys("\uE00C").perform();
    if (await page.isEnabled(button("Reset All"))) await page.click(button("Reset All"));
    await waitForRows(DEFAULT_ROWS);
  });

  it("risk: a risk left out takes its group away; Reset brings it back", async () => {
    await inDropdown("Risk:", async () => {
      await page.click(checkbox("High Risk"));
      await waitForRows(DEFAULT_ROWS.slice(1));
      await page.click(checkbox("Low Risk"));
      await waitForRows(["Docker: All unused images", "projects/ml-tool/.venv"]);
    });
    expect(await filterLabel("Risk:")).toBe("1 selected");
    await inDropdown("Risk:", async () => {
      // The last risk chosen cannot be left out.
      await page.click(checkbox("Medium Risk"));
      await page.frames();
      await waitForRows(["Docker: All unused images", "projects/ml-tool/.venv"]);
      await page.click(button("Reset"));
      await waitForRows(DEFAULT_ROWS);
    });
    expect(await filterLabel("Risk:")).toBe("All");
  });

  it("category: a category left out takes its rows away", async () => {
    await inDropdown("Category:", async () => {
      await page.click(checkbox("Managed"));
      await waitForRows(DEFAULT_ROWS.filter((row) => !row.startsWith("Docker")));
    });
    expect(await filterLabel("Category:")).toMatch(/^\d+ selected$/);
    await inDropdown("Category:", async () => {
      await page.click(button("Reset"));
      await waitForRows(DEFAULT_ROWS);
    });
    expect(await filterLabel("Category:")).toBe("All");
  });

  it("minimum size: a choice of the list and a custom size in MB", async () => {
    await inDropdown("Minimum size:", async () => {
      await page.click(choice("10 MB"));
      // 13.2 MB of target passes, 5.3 MB of .venv does not.
      await waitForRows(["Docker: All unused images", "projects/api-server/target"]);
      await (await page.find(By.css("input[aria-label=Custom]"))).sendKeys("5");
      await waitForRows([
        "Docker: All unused images",
        "projects/ml-tool/.venv",
        "projects/api-server/target",
      ]);
    });
    expect(await filterLabel("Minimum size:")).toBe("5 MB");
    await inDropdown("Minimum size:", async () => {
      await page.click(button("Reset"));
    });
    await waitForRows(DEFAULT_ROWS);
    expect(await filterLabel("Minimum size:")).toBe("All");
  });

  it("grouping by category and by name, sorting, and Reset All", async () => {
    expect(await page.isEnabled(button("Reset All"))).toBe(false);
    await inDropdown("Group:", async () => {
      await page.click(choice("Category"));
    });
    await waitFor("groups by category", async () => (await headers())[0]?.startsWith("JavaScript"));
    expect(
      (await headers()).map((text) => text.replace(/ \d+ items .*/, "")),
      (await headers()).join("; "),
    ).toEqual([
      "JavaScript",
      "Managed",
      "Project Artifacts",
      // No "Python": its only location, pip's cache, is drawn under ~/.cache of "System".
      "System",
    ]);
    expect(await filterLabel("Group:")).toBe("Category");

    await inDropdown("Group:", async () => {
      await page.click(choice("Name"));
    });
    await waitFor("groups by name", async () => (await headers())[0]?.startsWith("Cargo target"));
    // Both node_modules folders in one group, with the sum of their sizes (2,580,010 B and
    // 136,000 B).
    expect(await headers()).toContain("Node modules 2 items 2.59 MB");

    await inDropdown("Group:", async () => {
      await page.click(choice("Risk"));
    });
    await inDropdown("Sort:", async () => {
      await page.click(choice("Size (smallest)"));
    });
    await waitForRows([
      ".cache",
      "projects/ml-tool/.venv",
      "Docker: All unused images",
      "Docker: Dangling images",
      "Docker: Build cache",
      "projects/locked-app/node_modules",
      ".npm/_cacache",
      "projects/web-app/node_modules",
      "projects/api-server/target",
    ]);
    await inDropdown("Sort:", async () => {
      await page.click(choice("Risk (low first)"));
    });
    await waitFor("low risk first", async () => (await headers())[0]?.startsWith("Low Risk"));
    expect((await headers()).map((text) => text.split(" ")[0])).toEqual(["Low", "Medium", "High"]);
    expect(await filterLabel("Sort:")).toBe("Risk (low first)");

    await page.click(button("Reset All"));
    await waitForRows(DEFAULT_ROWS);
    expect(await filterLabel("Group:")).toBe("Risk");
    expect(await filterLabel("Sort:")).toBe("Size (largest)");
    expect(await page.isEnabled(button("Reset All"))).toBe(false);
  });
});

describe("copy path and reveal", () => {
  it("copies a row's full path to the clipboard", async () => {
    const target = home("projects/api-server/target");
    // The copy button shows while the pointer is over the path.
    await again(async () => {
      const row = await page.itemRow(target);
      const reveal = await row.findElement(By.css("button[title^='Reveal ']"));
      await page.driver.actions().move({ origin: reveal }).perform();
    });
    await page.click(button("Copy path"));
    await page.find(button("Copied!"));
    const [command, args] = asTestUser("/usr/bin/python3", [
      path.join(TOOLS_DIR, "read-clipboard.py"),
    ]);
    const text = await run(command, args, { env: { ...process.env, DISPLAY: world.display } });
    expect(text).toBe(target);
  });

  it("asks the file manager to show the path", async () => {
    const target = home("projects/web-app/node_modules");
    await page.click(By.xpath(`//button[@title='Reveal ${target}']`));
    const calls = await waitFor("the file manager's call", () => {
      const lines = readFileSync(world.fileManagerLog, "utf8").split("\n").filter(Boolean);
      return lines.length > 0 && lines.map((line) => JSON.parse(line));
    }).catch((error: Error) => {
      throw new Error(`${error.message}\n${program!.diagnostics()}`);
    });
    expect(calls).toEqual([{ method: "ShowItems", uris: [`file://${target}`] }]);
  });
});

describe("select and clean", () => {
  const chosen = [
    "projects/web-app/node_modules",
    ".cache/pip",
    ".cache/yarn",
    ".cache/thumbnails",
    "projects/ml-tool/.venv",
    "projects/locked-app/node_modules",
  ];
  // The six folders' 10,581,026 B with the container client's 2 GB of images and 1.5 kB of
  // build cache.
  const CHOSEN_SIZE = "1.87 GB";

  it("selects a row, a parent (its children), a group header and a managed row", async () => {
    await page.toggleRow(home("projects/web-app/node_modules"));
    expect(await page.footerCounts()).toMatch(/^1 selected \(2\.46 MB\) \//);
    // The parent selects its three children, not itself.
    await page.toggleRow(home(".cache"));
    await waitFor("the parent's children", async () =>
      (await page.footerCounts()).startsWith("4 selected"),
    );
    expect((await page.rowByPath(home(".cache")))?.checked).toBe("true");
    await page.toggleHeader("Medium Risk");
    await page.toggleRowNamed("Docker: Build cache");
    await page.toggleRow(home("projects/locked-app/node_modules"));
    await waitFor("eight selected", async () =>
      (await page.footerCounts()).startsWith("8 selected"),
    );
    expect(await page.footerCounts()).toMatch(new RegExp(`^8 selected \\(${CHOSEN_SIZE}\\) /`));
    expect(await page.isEnabled(button("Clean 8 items"))).toBe(true);
  });

  it('asks in "Confirm Deletion", and "Cancel" deletes nothing', async () => {
    await page.click(button("Clean 8 items"));
    const text = await page.dialogText();
    expect(text).toContain("Confirm Deletion");
    expect(text).toContain(
      `Are you sure you want to delete 8 cache locations? This will free approximately ${CHOSEN_SIZE}.`,
    );
    expect(text).toContain("This action cannot be undone.");
    await page.screenshot("confirm-deletion");
    await page.click(button("Cancel"));
    await page.waitForNoDialog();
    expect(takeSnapshot()).toEqual(before);
  });

  it('"Delete": the folder the user may not empty asks for administrator access; "Skip" keeps the failure', async () => {
    await page.click(button("Clean 8 items"));
    await page.dialogText();
    await page.click(button("Delete"));
    await page.waitForText("Administrator access needed");
    const prompt = await page.dialogText();
    expect(prompt).toContain(
      "1 item couldn't be deleted due to insufficient permissions. Grant administrator access to retry?",
    );
    // The location chosen, which holds the sealed folder.
    expect(prompt).toContain(home("projects/locked-app/node_modules"));
    await page.screenshot("administrator-access");
    await page.click(button("Skip"));

    await page.waitForText("Cleaning Complete");
    const result = await page.dialogText();
    // Freed: the six folders that went, what went of the locked-app's folder (all but the sealed
    // folder's 72,000 B), and what the container client reported: 2,010,510,526 B.
    expect(result).toContain("Successfully removed 7 items, freed 1.87 GB");
    expect(result).toContain("Failed to remove 1 items:");
    expect(result).toContain(
      `${home("projects/locked-app/node_modules")}: Permission denied (os error 13)`,
    );
    await page.screenshot("cleaning-complete");
    await page.click(button("OK"));
    await page.waitForNoDialog();
  });

  it("ran the prunes of the chosen container options, in the order chosen", () => {
    expect(dockerCalls(caseHome).filter((call) => call.includes("prune"))).toEqual([
      "docker image prune -a -f",
      "docker builder prune -f",
    ]);
  });

  it("removed the chosen folders from the disk and the list, and left everything else byte for byte", async () => {
    for (const relative of chosen.filter(
      (relative) => !relative.startsWith("projects/locked-app"),
    )) {
      expect(existsSync(home(relative)), relative).toBe(false);
    }
    expect(readFileSync(home(`${SEALED_FOLDER}/lib.js`)).length).toBe(size(SEALED_FOLDER));
    const locked = "projects/locked-app/node_modules";
    const after = takeSnapshot();
    expect(without(after, [locked])).toEqual(without(before, chosen));
    await waitForRows([
      ".cache",
      "projects/api-server/target",
      ".npm/_cacache",
      "projects/locked-app/node_modules",
      "Docker: Dangling images",
    ]);
    expect(await page.footerCounts()).toMatch(/^0 selected \(0\.00 B\) \//);
  });

  it("Escape in the prompt counts as Skip", async () => {
    await page.toggleRow(home("projects/locked-app/node_modules"));
    await page.click(button("Clean 1 items"));
    await page.dialogText();
    await page.click(button("Delete"));
    await page.waitForText("Administrator access needed");
    await page.dialogText();
    await page.driver.actions().sendKeys("\uE00C").perform();
    await page.waitForText("Cleaning Complete");
    const result = await page.dialogText();
    expect(result).toContain("Successfully removed 0 items, freed 0.00 B");
    expect(result).toContain(
      `${home("projects/locked-app/node_modules")}: Permission denied (os error 13)`,
    );
    await page.click(button("OK"));
    await page.waitForNoDialog();
    expect(existsSync(home(`${SEALED_FOLDER}/lib.js`))).toBe(true);
  });

  it.skipIf(world.noPolkitReason !== null)(
    '"Grant Access" removes it through pkexec and the helper',
    async () => {
      await page.toggleRow(home("projects/locked-app/node_modules"));
      await page.click(button("Clean 1 items"));
      await page.dialogText();
      await page.click(button("Delete"));
      await page.waitForText("Administrator access needed");
      await page.click(button("Grant Access"));
      await page.waitForText("Cleaning Complete", 60000);
      const result = await page.dialogText();
      // The sealed folder's 72,000 B.
      expect(result).toContain("Successfully removed 1 items, freed 70.31 KB");
      expect(result).not.toContain("Failed to remove");
      await page.click(button("OK"));
      await page.waitForNoDialog();
      expect(existsSync(home("projects/locked-app/node_modules"))).toBe(false);
      await waitForRows([
        ".cache",
        "projects/api-server/target",
        ".npm/_cacache",
        "Docker: Dangling images",
      ]);
      expect(takeSnapshot()).toEqual(
        without(before, [...chosen, "projects/locked-app/node_modules"]),
      );
    },
  );
});

describe("scan again", () => {
  it("finds what is left: ~/.cache now holds only its remainder, which cannot be selected", async () => {
    await page.click(button("Scan"));
    await page.waitForText("Reset All");
    // The fake client offers the same sizes as before.
    await waitForRows([
      ".cache",
      "Docker: All unused images",
      "projects/api-server/target",
      ".npm/_cacache",
      "Docker: Build cache",
      "Docker: Dangling images",
    ]);
    await page.expandRow(home(".cache"));
    await waitFor("the remainder", async () => (await itemRows()).some((row) => row.depth === 1));
    const children = (await itemRows()).filter((row) => row.depth === 1);
    // some-editor's 330,003 B.
    expect(children.map((row) => [row.name, row.size, row.checked])).toEqual([
      ["[uncategorized]", "322.27 KB", null],
    ]);
    await page.toggleRow(home(".cache"));
    await page.frames();
    expect((await page.rowByPath(home(".cache")))?.checked).toBe("false");
    expect(await page.footerCounts()).toMatch(/^0 selected /);
  });

  it('"Select All" selects every location, hidden ones too; "Deselect All" none', async () => {
    await page.click(button("Select All"));
    await page.find(button("Deselect All"));
    const counts = await page.footerCounts();
    const [, selected, , total] =
      counts.match(/^(\d+) selected \(.*\) \/ (\d+) shown \/ (\d+) total/) ?? [];
    expect(Number(selected), counts).toBe(Number(total));
    await page.click(button("Deselect All"));
    await page.find(button("Select All"));
    expect(await page.footerCounts()).toMatch(/^0 selected \(0\.00 B\) \//);
  });
});
