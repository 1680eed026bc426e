// A program folder with a broken rules file: the loader's own text in the error banner, and a
// page that still works. Then the page in the desktop's dark mode, over the standard tree.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, inject, it } from "vitest";
import {
  makeCaseHome,
  writeDockerAnswers,
  writeStandardTree,
  writeStoredFolders,
} from "./harness/fixtures";
import { button, Page } from "./harness/page";
import { BRIDGE_PROGRAM } from "./harness/paths";
import { run } from "./harness/processes";
import { Program } from "./harness/program";
import { copyProgramFolder } from "./harness/world";

const world = inject("world");
let program: Program | undefined;

afterEach(async () => {
  await program?.stop();
  program = undefined;
});

describe("a broken rules file", () => {
  it("shows the loader's text in the error banner, and the page stays usable", async () => {
    const caseHome = makeCaseHome(path.join(world.root, "cases", "broken-rules"));
    writeStandardTree(caseHome);
    const programDir = copyProgramFolder(path.join(caseHome.dir, "program"));
    const rulesFile = path.join(programDir, "rules", "cache_rules.yaml");
    // A sequence, left unclosed, where the first rule gives its risk.
    const rules = readFileSync(rulesFile, "utf8");
    writeFileSync(rulesFile, rules.replace("risk: LOW", "risk: [LOW"));

    // The loader's text, as the native commands give it for the same folder.
    const answer = await run(BRIDGE_PROGRAM, ["--resources", programDir], {
      input: '{"id":1,"cmd":"init_rules"}\n',
    });
    const loaderText = JSON.parse(answer.trim()).error as string;
    expect(loaderText).toMatch(/^Failed to parse rules YAML: /);

    program = await Program.start(world, caseHome, { programDir });
    const page = new Page(program.driver);
    await page.waitForText(loaderText);
    const text = await page.text();
    expect(text).toContain('Click "Scan" to find cache files');
    expect(text).not.toContain("Initializing...");
    await page.screenshot("error-banner");

    // Still usable: the settings open and close, and the program ends as usual.
    await page.click(button("Open settings"));
    expect(await page.dialogText()).toContain("Project Search Paths");
    await page.click(button("Done"));
    await page.waitForNoDialog();
    expect(await page.isEnabled(button("Scan"))).toBe(true);
    // A scan without rules fails with its own text, which takes the banner's place; the page
    // goes back to its hint.
    await page.click(button("Scan"));
    await page.waitForText("Rules not initialized");
    await page.find(button("Scan"));
    const after = await page.text();
    expect(after).not.toContain(loaderText);
    expect(after).toContain('Click "Scan" to find cache files');
    await program.close();
  });
});

describe("dark mode", () => {
  it("follows the desktop's dark theme", async () => {
    const caseHome = makeCaseHome(path.join(world.root, "cases", "dark"));
    writeStandardTree(caseHome);
    writeStoredFolders(caseHome, [caseHome.projects]);
    writeDockerAnswers(caseHome);
    program = await Program.start(world, caseHome, { env: { GTK_THEME: "Adwaita:dark" } });
    const page = new Page(program.driver);
    await page.waitForText('Click "Scan" to find cache files');
    expect(
      await page.driver.executeScript<boolean>(
        "return matchMedia('(prefers-color-scheme: dark)').matches",
      ),
    ).toBe(true);
    await page.click(button("Scan"));
    await page.waitForText("Reset All");
    // The page's background is dark: a lightness (the stylesheet's colours are oklch) well below
    // the middle.
    const background = await page.driver.executeScript<string>(
      "return getComputedStyle(document.querySelector('#root > *')).backgroundColor",
    );
    const lightness = Number(background.match(/^oklch\(([\d.]+)/)?.[1]);
    expect(lightness, background).toBeLessThan(0.3);
    await page.screenshot("dark-list");
    await page.toggleRow(path.join(caseHome.home, "projects/api-server/target"));
    await page.click(button("Clean 1 items"));
    await page.dialogText();
    await page.screenshot("dark-confirm-deletion");
    await page.click(button("Cancel"));
    await page.waitForNoDialog();
  });
});
