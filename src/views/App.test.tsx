import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CleanResult, ScanResult } from "../records";
import { AppProvider } from "../state/AppProvider";
import { installFakeFrames } from "../test/fakeFrames";
import { giveElementsSize, installPageShell, type PageOptions } from "../test/fakePage";
import { deferred, removeFakeShell, type FakeCall, type FakeShell } from "../test/fakeShell";
import { location, scanResult } from "../test/locationFixtures";
import { actingTextsIn } from "../test/shownCharacters";
import { wholeText } from "../test/wholeText";
import { App } from "./App";
import { APP_VERSION } from "./appInfo";

const KB = 1024;
const RESULT = scanResult(
  [
    location("/p", { size: 4 * KB, name: "parent" }),
    location("/p/a", { size: 1 * KB, name: "child" }),
    location("/b", { size: 2 * KB, name: "bee" }),
    location("/zero", { size: 0, name: "zero" }),
  ],
  { "/p/a": "/p" },
);

let shell: FakeShell;

// `prepare` changes the fake program's answers before the page first asks.
function startApp(options: PageOptions = {}, prepare: (shell: FakeShell) => void = () => {}) {
  shell = installPageShell(options)
    .on("reset_allowed_paths", () => null)
    .on("scan", () => RESULT);
  prepare(shell);
  giveElementsSize();
  render(
    <AppProvider>
      <App />
    </AppProvider>,
  );
}

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

const button = (name: string | RegExp) => screen.getByRole("button", { name });

async function scanned(options: PageOptions = {}) {
  startApp(options);
  await userEvent.click(await screen.findByRole("button", { name: "Scan" }));
  await screen.findByText("parent");
}

describe("App start-up and header", () => {
  it("shows only the start-up text until the start-up ends, then the page", async () => {
    const rules = deferred<null>();
    startApp({}, (shell) => shell.on("init_rules", () => rules.promise));
    expect(screen.getByText("Initializing...")).toBeVisible();
    expect(screen.queryByRole("button", { name: "Scan" })).toBeNull();
    rules.resolve(null);
    expect(await screen.findByRole("button", { name: "Scan" })).toBeEnabled();
    expect(screen.getByRole("heading", { name: `Kestrum v${APP_VERSION}` })).toBeVisible();
    expect(button("Open settings")).toBeVisible();
    expect(screen.getByText('Click "Scan" to find cache files')).toBeVisible();
    expect(screen.queryByRole("button", { name: "Reset All" })).toBeNull();
    await waitFor(() => expect(shell.callsOf("plugin:updater|check")).toHaveLength(1));
  });

  it("shows a failed start-up in the error banner", async () => {
    shell = installPageShell().on("get_category_metadata", () => {
      throw new Error("Rules not initialized");
    });
    render(
      <AppProvider>
        <App />
      </AppProvider>,
    );
    expect(await screen.findByRole("alert")).toHaveTextContent("Rules not initialized");
    expect(button("Scan")).toBeEnabled();
  });
});

describe("scan progress", () => {
  it("follows the scan's messages and hides the filter bar, list and footer meanwhile", async () => {
    await scanned();
    expect(button("Reset All")).toBeVisible();
    const answer = deferred<ScanResult>();
    let call!: FakeCall;
    shell.on("scan", (c) => {
      call = c;
      return answer.promise;
    });
    // Held scan messages wait for a display frame, which the test runs by hand.
    const frames = installFakeFrames();
    await userEvent.click(button("Scan"));
    await waitFor(() => expect(call).toBeDefined());

    // Nothing arrived yet: the status is "idle".
    expect(button("Scanning...")).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Reset All" })).toBeNull();
    expect(screen.queryByText(/selected \(/)).toBeNull();
    expect(screen.queryByText(/^Scanning:/)).toBeNull();
    expect(progressSummary()).toHaveTextContent("Found 0.00 B across 0 items");
    expect(screen.getByText("Calculating sizes... 0 of 0")).toBeVisible();
    const bar = screen.getByRole("progressbar", { name: "Scan progress" });
    expect(bar).toHaveAttribute("aria-valuenow", "0");
    expect(bar).toHaveAttribute("aria-valuemax", "0");

    act(() => {
      call.send({ type: "started", totalPaths: 3 });
      call.send({ type: "found", location: location("/x", { size: 0 }) });
      call.send({ type: "searching", path: "/home/user/.cache", pathsScanned: 1 });
      frames.runFrame();
    });
    expect(screen.getByText("Scanning: 1 items found")).toBeVisible();
    expect(progressSummary()).toHaveTextContent("Found 0.00 B across 1 item");
    expect(screen.getByText("Discovering cache files...")).toBeVisible();
    expect(screen.getByText(wholeText("Searching: /home/user/.cache"))).toBeVisible();

    act(() => {
      call.send({ type: "found", location: location("/y", { size: 0 }) });
      call.send({ type: "sizeCalculated", path: "/x", size: 1536 });
      frames.runFrame();
    });
    expect(progressSummary()).toHaveTextContent("Found 1.50 KB across 2 items");
    expect(screen.getByText("Calculating sizes... 1 of 2")).toBeVisible();
    expect(screen.queryByText(/^Searching:/)).toBeNull();
    expect(bar).toHaveAttribute("aria-valuenow", "1");
    expect(bar).toHaveAttribute("aria-valuemax", "2");
    expect(bar.firstElementChild).toHaveStyle({ width: "50%" });

    act(() => answer.resolve(scanResult([location("/x", { size: 1536, name: "ex" })])));
    expect(await screen.findByText("ex")).toBeVisible();
    expect(button("Scan")).toBeEnabled();
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it("shows a failed scan in the error banner and keeps the previous list", async () => {
    await scanned();
    shell.on("scan", () => {
      throw new Error("Rules not initialized");
    });
    await userEvent.click(button("Scan"));
    expect(await screen.findByRole("alert")).toHaveTextContent("Rules not initialized");
    expect(screen.getByText("parent")).toBeVisible();
  });
});

describe("footer", () => {
  it("counts selected, shown and total locations, a parent and its child each", async () => {
    await scanned();
    // /zero is hidden by the size filter.
    expect(screen.getByText("0 selected (0.00 B) / 3 shown / 4 total (7.00 KB)")).toBeVisible();
    expect(button("Clean 0 items")).toBeDisabled();

    await userEvent.click(button("Select All"));
    expect(screen.getByText("4 selected (7.00 KB) / 3 shown / 4 total (7.00 KB)")).toBeVisible();
    expect(button("Clean 4 items")).toBeEnabled();

    await userEvent.click(screen.getByRole("checkbox", { name: "Select bee" }));
    expect(button("Select All")).toBeVisible();
    await userEvent.click(button("Select All"));
    await userEvent.click(button("Deselect All"));
    expect(screen.getByText(/^0 selected/)).toBeVisible();
  });
});

describe("clean dialogs", () => {
  async function confirm() {
    await userEvent.click(button(/^Clean \d+ items$/));
    return screen.findByRole("dialog", { name: "Confirm Deletion" });
  }

  it("asks before deleting, and Cancel, Escape and the backdrop each close without a clean", async () => {
    await scanned();
    await userEvent.click(screen.getByRole("checkbox", { name: "Select parent" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select bee" }));

    const dialog = await confirm();
    expect(dialog).toHaveAccessibleDescription(
      "Are you sure you want to delete 2 cache locations? This will free approximately 3.00 KB.",
    );
    expect(within(dialog).getByText("This action cannot be undone.")).toBeVisible();
    // Focus opens on the harmless action and stays inside the dialog.
    const cancel = within(dialog).getByRole("button", { name: "Cancel" });
    await waitFor(() => expect(cancel).toHaveFocus());
    await userEvent.tab();
    expect(within(dialog).getByRole("button", { name: "Delete" })).toHaveFocus();
    await userEvent.tab();
    expect(cancel).toHaveFocus();
    await userEvent.tab({ shift: true });
    expect(within(dialog).getByRole("button", { name: "Delete" })).toHaveFocus();
    await userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await confirm();
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    const again = await confirm();
    await userEvent.click(backdropOf(again));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(shell.callsOf("clean")).toEqual([]);
  });

  it("deletes, then shows what was removed and what failed", async () => {
    await scanned();
    const answer = deferred<CleanResult>();
    shell.on("clean", () => answer.promise);
    await userEvent.click(button("Select All"));
    await userEvent.click(within(await confirm()).getByRole("button", { name: "Delete" }));

    expect(button("Cleaning...")).toBeDisabled();
    expect(button("Scan")).toBeDisabled();
    expect(shell.callsOf("clean")[0].paths).toEqual(["/p", "/p/a", "/b", "/zero"]);

    answer.resolve({
      removed: ["/p/a", "/b"],
      failed: [
        ["/p", "Directory not empty (os error 39)"],
        ["/zero", "No such file"],
      ],
      bytesFreed: 3 * KB,
    });
    const result = await screen.findByRole("dialog", { name: "Cleaning Complete" });
    expect(within(result).getByText("Successfully removed 2 items, freed 3.00 KB")).toBeVisible();
    expect(within(result).getByText("Failed to remove 2 items:")).toBeVisible();
    expect(
      within(result)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["/p: Directory not empty (os error 39)", "/zero: No such file"]);
    await userEvent.click(within(result).getByRole("button", { name: "OK" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.queryByText("bee")).toBeNull();
    expect(button("Clean 0 items")).toBeDisabled();
  });

  it("offers the retry with administrator access, and Skip keeps the failure", async () => {
    await scanned();
    shell.on("clean", () => ({
      removed: [],
      failed: [["/b", "Permission denied (os error 13)"]],
      bytesFreed: 0,
    }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select bee" }));
    await userEvent.click(within(await confirm()).getByRole("button", { name: "Delete" }));

    const prompt = await screen.findByRole("dialog", { name: "Administrator access needed" });
    expect(
      within(prompt).getByText(
        "1 item couldn't be deleted due to insufficient permissions. Grant administrator access to retry?",
      ),
    ).toBeVisible();
    expect(within(prompt).getByText("/b")).toBeVisible();
    await userEvent.keyboard("{Escape}");

    const result = await screen.findByRole("dialog", { name: "Cleaning Complete" });
    expect(
      within(result).getByText(wholeText("/b: Permission denied (os error 13)")),
    ).toBeVisible();
    expect(shell.callsOf("clean_elevated")).toEqual([]);
  });

  it("Grant Access retries the permission failures elevated", async () => {
    await scanned();
    shell
      .on("clean", () => ({
        removed: ["/p/a"],
        failed: [
          ["/b", "permission denied"],
          ["/p", "Permission Denied"],
        ],
        bytesFreed: KB,
      }))
      .on("clean_elevated", () => ({ removed: ["/b", "/p"], failed: [], bytesFreed: 6 * KB }));
    await userEvent.click(button("Select All"));
    await userEvent.click(within(await confirm()).getByRole("button", { name: "Delete" }));

    const prompt = await screen.findByRole("dialog", { name: "Administrator access needed" });
    expect(within(prompt).getByText(/^2 items couldn't be deleted/)).toBeVisible();
    await userEvent.click(within(prompt).getByRole("button", { name: "Grant Access" }));

    const result = await screen.findByRole("dialog", { name: "Cleaning Complete" });
    expect(within(result).getByText("Successfully removed 3 items, freed 7.00 KB")).toBeVisible();
    expect(within(result).queryByText(/^Failed/)).toBeNull();
    expect(shell.callsOf("clean_elevated")).toEqual([{ paths: ["/b", "/p"] }]);
  });
});

const UPDATE = { rid: 7, version: "0.2.0", currentVersion: "0.1.0", notes: "", date: "" };

describe("update banner", () => {
  it("offers a found update, downloads it without its cross, and comes back after a failure", async () => {
    const download = deferred<null>();
    startApp({ update: UPDATE }, (shell) =>
      shell.on("plugin:updater|download_and_install", () => download.promise),
    );
    expect(await screen.findByText(wholeText("Kestrum 0.2.0 is available."))).toBeVisible();
    await userEvent.click(button("Update"));
    expect(button("Downloading...")).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Dismiss" })).toBeNull();
    download.reject(new Error("network down"));
    expect(await screen.findByRole("button", { name: "Update" })).toBeEnabled();
    await userEvent.click(button("Dismiss"));
    expect(screen.queryByText("Kestrum 0.2.0 is available.")).toBeNull();
  });
});

describe("settings dialog", () => {
  it("lists the project folders, adds from the picker, and removes", async () => {
    startApp({ folders: ["/home/user/work"] });
    shell
      .on("plugin:dialog|open", () => ["/home/user/src", "/home/user/notes.txt"])
      .on("plugin:fs|stat", ({ args }) => ({
        isDirectory: args.path !== "/home/user/notes.txt",
        isFile: args.path === "/home/user/notes.txt",
        isSymlink: false,
        size: 0,
      }));
    await userEvent.click(await screen.findByRole("button", { name: "Open settings" }));
    const dialog = await screen.findByRole("dialog", { name: "Settings" });
    expect(
      within(dialog).getByText(
        "Add root directories containing your projects. Kestrum will search inside these for build artifacts like node_modules, target, and dist folders.",
      ),
    ).toBeVisible();
    expect(within(dialog).getByText("/home/user/work")).toBeVisible();
    await waitFor(() =>
      expect(within(dialog).getByRole("button", { name: "Add Folder" })).toHaveFocus(),
    );

    await userEvent.click(within(dialog).getByRole("button", { name: "Add Folder" }));
    expect(await within(dialog).findByText("/home/user/src")).toBeVisible();
    expect(within(dialog).queryByText("/home/user/notes.txt")).toBeNull();

    const removes = within(dialog).getAllByRole("button", { name: "Remove directory" });
    await userEvent.click(removes[0]);
    await waitFor(() => expect(within(dialog).queryByText("/home/user/work")).toBeNull());
    await userEvent.click(within(dialog).getByRole("button", { name: "Remove directory" }));
    expect(await within(dialog).findByText("No search paths configured")).toBeVisible();
  });

  it("keeps its error line across closing until the next Add Folder", async () => {
    startApp({ folders: ["/home/user/work"] });
    shell.on("plugin:store|save", () => {
      throw new Error("disk full");
    });
    await userEvent.click(await screen.findByRole("button", { name: "Open settings" }));
    let dialog = await screen.findByRole("dialog", { name: "Settings" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Remove directory" }));
    expect(await within(dialog).findByText("Failed to remove: disk full")).toBeVisible();
    expect(within(dialog).getByText("/home/user/work")).toBeVisible();

    await userEvent.click(within(dialog).getByRole("button", { name: "Done" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await userEvent.click(button("Open settings"));
    dialog = await screen.findByRole("dialog", { name: "Settings" });
    expect(within(dialog).getByText("Failed to remove: disk full")).toBeVisible();

    shell.on("plugin:dialog|open", () => null);
    await userEvent.click(within(dialog).getByRole("button", { name: "Add Folder" }));
    await waitFor(() => expect(within(dialog).queryByText(/^Failed to remove/)).toBeNull());
  });
});

describe("odd names in the progress view, the dialogs and the banners", () => {
  const RLO_PATH = "/w/rlo\u202Eexe.txt/node_modules";
  const SHOWN = "/w/rlo⟨U+202E⟩exe.txt/node_modules";

  it("the searching line, the elevation prompt and the result show the path escaped; the clean takes it exact", async () => {
    const answer = deferred<ScanResult>();
    let call!: FakeCall;
    startApp({}, (shell) =>
      shell.on("scan", (c) => {
        call = c;
        return answer.promise;
      }),
    );
    const frames = installFakeFrames();
    await userEvent.click(await screen.findByRole("button", { name: "Scan" }));
    await waitFor(() => expect(call).toBeDefined());
    act(() => {
      call.send({ type: "started", totalPaths: 1 });
      call.send({ type: "searching", path: RLO_PATH, pathsScanned: 1 });
      frames.runFrame();
    });
    const searching = screen.getByText(wholeText(`Searching: ${SHOWN}`));
    expect(searching).toHaveAttribute("title", RLO_PATH);
    expect(actingTextsIn(document.body)).toEqual([]);

    await act(async () => answer.resolve(scanResult([location(RLO_PATH, { name: "odd" })])));
    await userEvent.click(await screen.findByRole("checkbox", { name: "Select odd" }));
    shell.on("clean", () => ({
      removed: [],
      failed: [[RLO_PATH, `Permission denied (os error 13) at ${RLO_PATH}\n`]],
      bytesFreed: 0,
    }));
    await userEvent.click(button("Clean 1 items"));
    const confirmation = await screen.findByRole("dialog", { name: "Confirm Deletion" });
    await userEvent.click(within(confirmation).getByRole("button", { name: "Delete" }));
    expect(shell.callsOf("clean")[0].paths).toEqual([RLO_PATH]);

    const prompt = await screen.findByRole("dialog", { name: "Administrator access needed" });
    expect(within(prompt).getByTitle(RLO_PATH)).toHaveTextContent(SHOWN);
    expect(actingTextsIn(prompt)).toEqual([]);
    await userEvent.keyboard("{Escape}");

    const result = await screen.findByRole("dialog", { name: "Cleaning Complete" });
    expect(within(result).getByRole("listitem").textContent).toBe(
      `${SHOWN}: Permission denied (os error 13) at ${SHOWN}⟨U+000A⟩`,
    );
    expect(actingTextsIn(result)).toEqual([]);
  });

  it("the error banner, the update banner and the settings' folders show odd texts escaped", async () => {
    const folder = "/w/rlo\u202Eexe.txt";
    startApp({ folders: [folder], update: { ...UPDATE, version: "0.2.0\u202E" } }, (shell) =>
      shell.on("scan", () => {
        throw new Error(`Failed to read file: ${folder}\n`);
      }),
    );
    expect(await screen.findByText(wholeText("Kestrum 0.2.0⟨U+202E⟩ is available."))).toBeVisible();
    await userEvent.click(button("Scan"));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Failed to read file: /w/rlo⟨U+202E⟩exe.txt⟨U+000A⟩",
    );

    await userEvent.click(button("Open settings"));
    const dialog = await screen.findByRole("dialog", { name: "Settings" });
    expect(within(dialog).getByTitle(folder)).toHaveTextContent("/w/rlo⟨U+202E⟩exe.txt");
    expect(actingTextsIn(document.body)).toEqual([]);
  });

  it("the settings dialog's error line shows an odd text escaped", async () => {
    const folder = "/w/rlo\u202Eexe.txt";
    startApp({ folders: [folder] });
    shell.on("plugin:store|save", () => {
      throw new Error(`cannot write ${folder}\n`);
    });
    await userEvent.click(await screen.findByRole("button", { name: "Open settings" }));
    const dialog = await screen.findByRole("dialog", { name: "Settings" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Remove directory" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(
      "Failed to remove: cannot write /w/rlo⟨U+202E⟩exe.txt⟨U+000A⟩",
      { normalizeWhitespace: false },
    );
    expect(actingTextsIn(dialog)).toEqual([]);
  });
});

// The first line of the progress view, its strong parts included.
const progressSummary = () => screen.getByRole("progressbar").previousElementSibling;

// The area around a dialog's panel: a click there counts as a click on the backdrop.
function backdropOf(dialog: HTMLElement): HTMLElement {
  const panel = within(dialog)
    .getByText("Confirm Deletion")
    .closest("[id^='headlessui-dialog-panel']");
  return panel!.parentElement!;
}
