// The page as a person sees and uses it: texts on the screen, buttons and check boxes by their
// names, the list's rows as they are drawn, and screenshots of what is shown.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { By, error as webDriverError, type WebDriver, type WebElement } from "selenium-webdriver";

const { StaleElementReferenceError } = webDriverError;
import { SCREENSHOT_DIR } from "./paths";
import { waitFor } from "./processes";

const literal = (text: string) =>
  text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`;

// A button by its name: its text or its accessible label.
export const button = (name: string) =>
  By.xpath(`//button[normalize-space(.)=${literal(name)} or @aria-label=${literal(name)}]`);
export const checkbox = (label: string) =>
  By.xpath(
    `//*[@role='checkbox' and (@aria-label=${literal(label)} or normalize-space(.)=${literal(label)})]`,
  );
// The dropdown button of the filter bar that follows its caption ("Risk:", "Group:").
export const filterButton = (caption: string) =>
  By.xpath(`(//span[normalize-space(.)=${literal(caption)}]/..//button)[1]`);
// A single choice in an open dropdown ("Size (smallest)", "10 MB").
export const choice = (label: string) =>
  By.xpath(`//button[@aria-pressed and normalize-space(.)=${literal(label)}]`);

export class Page {
  readonly driver: WebDriver;

  constructor(driver: WebDriver) {
    this.driver = driver;
  }

  // Everything the page shows as text.
  text(): Promise<string> {
    return this.driver.executeScript<string>("return document.body.innerText");
  }

  async waitForText(text: string, timeoutMs = 20000): Promise<void> {
    let last = "";
    await waitFor(
      `"${text}" on the page`,
      async () => {
        last = await this.text();
        return last.includes(text);
      },
      timeoutMs,
    ).catch((error: Error) => {
      throw new Error(`${error.message}; the page shows:\n${last}`);
    });
  }

  async waitForNoText(text: string, timeoutMs = 20000): Promise<void> {
    let last = "";
    await waitFor(
      `"${text}" to leave the page`,
      async () => {
        last = await this.text();
        return !last.includes(text);
      },
      timeoutMs,
    ).catch((error: Error) => {
      throw new Error(`${error.message}; the page shows:\n${last}`);
    });
  }

  async find(locator: By, timeoutMs = 10000): Promise<WebElement> {
    return waitFor(
      `${locator.toString()} on the page`,
      async () => {
        try {
          const found = await this.driver.findElements(locator);
          for (const element of found)
            if (await element.isDisplayed().catch(() => false)) return element;
        } catch (error) {
          // The page drew the element again while the driver looked at it: look again.
          if (!(error instanceof StaleElementReferenceError)) throw error;
        }
        return undefined;
      },
      timeoutMs,
    );
  }

  // Clicks the element once it is shown; found again when the page redrew it in between.
  async click(locator: By): Promise<void> {
    await again(async () => (await this.find(locator)).click());
  }

  async isEnabled(locator: By): Promise<boolean> {
    let enabled = false;
    await again(async () => {
      enabled = await (await this.find(locator)).isEnabled();
    });
    return enabled;
  }

  // The text of the open dialog, once it has opened: its fade-in over, nothing in transition.
  async dialogText(): Promise<string> {
    return waitFor("a dialog to open", () =>
      this.driver.executeScript<string | false>(`
        const open = document.querySelector("[role=dialog]");
        if (!open || open.querySelector("[data-transition]")) return false;
        return open.innerText;
      `),
    );
  }

  async waitForNoDialog(): Promise<void> {
    await waitFor("the dialog to close", () =>
      this.driver.executeScript<boolean>('return !document.querySelector("[role=dialog]")'),
    );
  }

  // The list's rows as drawn (only those the virtual list has made: the visible ones and a few).
  rows(): Promise<ListRow[]> {
    return this.driver.executeScript<ListRow[]>(READ_ROWS);
  }

  async rowByPath(path: string): Promise<ListRow | undefined> {
    return (await this.rows()).find((row) => row.kind === "item" && row.path === path);
  }

  // Clicks the check box of the item row that shows `path`.
  async toggleRow(path: string): Promise<void> {
    await again(async () => {
      const row = await this.itemRow(path);
      await row.findElement(By.css("[role=checkbox]")).click();
    });
  }

  async expandRow(path: string): Promise<void> {
    await again(async () => {
      const row = await this.itemRow(path);
      await row.findElement(By.css("button[aria-expanded]")).click();
    });
  }

  async itemRow(path: string): Promise<WebElement> {
    return this.find(By.xpath(`//*[@data-row][.//button[@title=${literal(`Reveal ${path}`)}]]`));
  }

  // Clicks the check box of the item row with this name (managed rows have no path).
  async toggleRowNamed(name: string): Promise<void> {
    await again(async () => {
      const row = await this.find(
        By.xpath(
          `//*[@data-row][.//*[@data-testid='location-name' and normalize-space(.)=${literal(name)}]]`,
        ),
      );
      await row.findElement(By.css("[role=checkbox]")).click();
    });
  }

  // Clicks the check box of the group header whose text begins with `label` ("Medium Risk").
  async toggleHeader(label: string): Promise<void> {
    await again(async () => {
      const header = await this.find(
        By.xpath(
          `//*[@data-row][not(.//*[@data-testid='location-name'])][starts-with(normalize-space(.), ${literal(label)})]`,
        ),
      );
      await header.findElement(By.css("[role=checkbox]")).click();
    });
  }

  // The footer's line of counts ("2 selected (1.00 MB) / 5 shown / 7 total (3.00 MB)").
  footerCounts(): Promise<string> {
    return this.driver.executeScript<string>(
      `return document.querySelector("footer span")?.textContent ?? ""`,
    );
  }

  // Waits until two display frames have passed, so that what a change drew is on the screen.
  async frames(): Promise<void> {
    await this.driver.executeAsyncScript(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
  }

  async screenshot(name: string): Promise<void> {
    await this.frames();
    const image = await this.driver.takeScreenshot();
    writeFileSync(path.join(SCREENSHOT_DIR, `${name}.png`), image, "base64");
  }
}

// Runs `act` again when the page redrew an element while the driver used it (a list row drawn
// anew after a change of the selection, say); a few times at most.
export async function again(act: () => Promise<unknown>): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    try {
      await act();
      return;
    } catch (error) {
      if (!(error instanceof StaleElementReferenceError) || attempt >= 3) throw error;
    }
  }
}

// Waits until `read` gives `expected`, entry for entry; a timeout tells what it read last.
export async function waitForList(
  read: () => Promise<string[]>,
  expected: readonly string[],
): Promise<void> {
  let last: string[] = [];
  await waitFor(`the rows ${JSON.stringify(expected)}`, async () => {
    last = await read();
    return JSON.stringify(last) === JSON.stringify(expected);
  }).catch((error: Error) => {
    throw new Error(`${error.message}; the list shows ${JSON.stringify(last)}`);
  });
}

interface ListRow {
  kind: "header" | "item";
  // Item rows: name, full path (none on the remainder and on managed rows), size text, depth
  // (from the row's indentation), check box state ("true", "false", "mixed"; none on the
  // remainder), badge text, and whether the row is in italics (the remainder).
  name: string;
  path: string | null;
  size: string;
  depth: number;
  checked: string | null;
  badge: string | null;
  italic: boolean;
  // Header rows: the group's label, count and size as shown.
  text: string;
}

const READ_ROWS = `
const rows = [];
for (const frame of document.querySelectorAll("[data-row]")) {
  const top = frame.style.transform.match(/translateY\\(([-\\d.]+)px\\)/);
  const box = frame.querySelector("[role=checkbox]");
  const checked = box ? (box.getAttribute("aria-checked") ?? (box.hasAttribute("data-checked") ? "true" : "false")) : null;
  const name = frame.querySelector("[data-testid=location-name]");
  if (!name) {
    rows.push({ kind: "header", top: top ? Number(top[1]) : 0, text: frame.innerText.replace(/\\s+/g, " ").trim(),
      name: "", path: null, size: "", depth: 0, checked, badge: null, italic: false });
    continue;
  }
  const line = name.closest("[style]");
  const reveal = frame.querySelector("button[title^='Reveal ']");
  const size = frame.querySelector(".font-mono.text-sm");
  const badge = frame.querySelector("[data-risk]") ?? null;
  rows.push({
    kind: "item",
    top: top ? Number(top[1]) : 0,
    name: name.textContent,
    path: reveal ? reveal.title.slice("Reveal ".length) : null,
    size: size ? size.textContent : "",
    depth: line ? Math.round((parseFloat(line.style.paddingLeft) - 12) / 24) : 0,
    checked,
    badge: badge ? badge.textContent : null,
    italic: name.classList.contains("italic"),
    text: frame.innerText.replace(/\\s+/g, " ").trim(),
  });
}
rows.sort((a, b) => a.top - b.top);
return rows.map(({ top, ...row }) => row);
`;
