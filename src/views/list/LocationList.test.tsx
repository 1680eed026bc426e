import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanResult } from "../../records";
import { AppProvider, useApp } from "../../state/AppProvider";
import { location, scanResult } from "../../test/locationFixtures";
import { SeedScanResult, giveElementsSize, installPageShell } from "../../test/fakePage";
import { removeFakeShell, type FakeShell } from "../../test/fakeShell";
import { actingTextsIn } from "../../test/shownCharacters";
import { wholeText } from "../../test/wholeText";
import { GroupHeader } from "./GroupHeader";
import { LocationList } from "./LocationList";

const KB = 1024;

// /p (HIGH) holds /p/a (LOW) and /p/b (HIGH) and a remainder; /only (LOW) holds only a remainder;
// /leaf is LOW; /empty has size 0; /other's category is not available.
const RESULT = scanResult(
  [
    location("/p", { risk: "HIGH", size: 100 * KB, name: "parent", description: "Parent cache" }),
    location("/p/a", { risk: "LOW", size: 30 * KB, name: "child-a" }),
    location("/p/b", { risk: "HIGH", size: 50 * KB, name: "child-b" }),
    location("/only", { risk: "LOW", size: 20 * KB, name: "only-rest" }),
    location("/leaf", { risk: "LOW", size: 5 * KB, name: "leaf", requiresElevation: true }),
    location("/empty", { risk: "LOW", size: 0, name: "empty" }),
    location("/other", { risk: "LOW", size: 9 * KB, name: "other", category: "unknown" }),
  ],
  { "/p/a": "/p", "/p/b": "/p" },
  { "/p": 20 * KB, "/only": 20 * KB },
);

let shell: FakeShell;
beforeEach(() => {
  shell = installPageShell();
  giveElementsSize();
});
afterEach(removeFakeShell);

// Shows the selection as text, so tests can read it.
function SelectionProbe() {
  const { selected } = useApp();
  return <output data-testid="selection">{[...selected].join(" ")}</output>;
}

async function showList(result: ScanResult = RESULT) {
  render(
    <AppProvider>
      <SeedScanResult result={result} />
      <LocationList />
      <SelectionProbe />
    </AppProvider>,
  );
  await screen.findAllByRole("checkbox");
}

const selection = () => screen.getByTestId("selection").textContent?.split(" ").filter(Boolean);
const row = (name: string) =>
  screen.getByText(name, { exact: true }).closest<HTMLElement>("[data-row]")!;
const copyButton = () => screen.getByRole("button", { name: "Copy path" });
const names = () =>
  screen.queryAllByTestId("location-name").map((element) => element.textContent ?? "");

describe("LocationList", () => {
  it("lists top-level locations that pass the filters, grouped by risk, rows closed", async () => {
    await showList();
    // /empty has no size, /other no available category; /p/a and /p/b are under the closed /p.
    expect(names()).toEqual(["parent", "only-rest", "leaf"]);
    expect(screen.getByRole("button", { name: /High Risk 2 items 150\.00 KB/ })).toBeVisible();
    expect(screen.getByRole("button", { name: /Low Risk 3 items 55\.00 KB/ })).toBeVisible();
  });

  it("expands a parent into its children, then the remainder without check box or path", async () => {
    await showList();
    await userEvent.click(screen.getByRole("button", { name: "Expand parent" }));
    expect(names()).toEqual([
      "parent",
      "child-b",
      "child-a",
      "[uncategorized]",
      "only-rest",
      "leaf",
    ]);

    const remainder = row("[uncategorized]");
    expect(within(remainder).queryByRole("checkbox")).not.toBeInTheDocument();
    expect(within(remainder).queryByText(/Risk$/)).not.toBeInTheDocument();
    expect(within(remainder).queryByRole("button")).not.toBeInTheDocument();
    expect(within(remainder).getByText("20.00 KB")).toBeVisible();
    expect(within(remainder).queryByText("Content not covered by specific cache rules")).toBeNull();
    expect(screen.getByText("[uncategorized]").closest("[data-testid=location-name]")).toHaveClass(
      "italic",
    );

    await userEvent.click(screen.getByRole("button", { name: "Collapse parent" }));
    expect(names()).toEqual(["parent", "only-rest", "leaf"]);
  });

  it("a parent selects exactly its leaves, and shows the dash when only some are selected", async () => {
    await showList();
    const parentBox = within(row("parent")).getByRole("checkbox");
    await userEvent.click(parentBox);
    expect(selection()).toEqual(["/p/a", "/p/b"]);
    expect(parentBox).toHaveAttribute("aria-checked", "true");

    await userEvent.click(screen.getByRole("button", { name: "Expand parent" }));
    await userEvent.click(within(row("child-a")).getByRole("checkbox"));
    expect(selection()).toEqual(["/p/b"]);
    expect(parentBox).toHaveAttribute("aria-checked", "mixed");

    // Partly selected: a click selects every leaf again.
    await userEvent.click(parentBox);
    expect(selection()).toEqual(["/p/b", "/p/a"]);
    await userEvent.click(parentBox);
    expect(selection()).toEqual([]);
  });

  it("a parent whose only child is the remainder selects nothing", async () => {
    await showList();
    const box = within(row("only-rest")).getByRole("checkbox");
    expect(
      within(row("only-rest")).getByRole("button", { name: "Expand only-rest" }),
    ).toBeVisible();
    await userEvent.click(box);
    expect(selection()).toEqual([]);
    expect(box).toHaveAttribute("aria-checked", "false");
  });

  it("a header selects every location of its group, children drawn under another group's parent too", async () => {
    await showList();
    const low = screen.getByRole("checkbox", { name: "Select every location in Low Risk" });
    await userEvent.click(low);
    // /p/a is LOW but drawn under the HIGH parent /p; the group stays open.
    expect(selection()).toEqual(["/p/a", "/only", "/leaf"]);
    expect(low).toHaveAttribute("aria-checked", "true");
    expect(names()).toContain("leaf");

    const high = screen.getByRole("checkbox", { name: "Select every location in High Risk" });
    expect(high).toHaveAttribute("aria-checked", "false");
    await userEvent.click(high);
    expect(selection()).toEqual(["/p/a", "/only", "/leaf", "/p", "/p/b"]);
    await userEvent.click(low);
    expect(selection()).toEqual(["/p", "/p/b"]);
    // One of the group's three: the dash.
    await userEvent.click(within(row("leaf")).getByRole("checkbox"));
    expect(low).toHaveAttribute("aria-checked", "mixed");
  });

  it("a click on a header collapses and opens its group", async () => {
    await showList();
    const header = screen.getByRole("button", { name: /High Risk/ });
    expect(header).toHaveAttribute("aria-expanded", "true");
    await userEvent.click(header);
    expect(header).toHaveAttribute("aria-expanded", "false");
    expect(names()).toEqual(["only-rest", "leaf"]);
    await userEvent.keyboard("{Enter}");
    expect(names()).toEqual(["parent", "only-rest", "leaf"]);
  });

  it("marks rows that need administrator rights and leaves out the path of managed ones", async () => {
    const managed = location("docker://images", {
      name: "Docker images",
      managedStrategy: "docker",
      managedOptionId: "images",
      projectRoot: "/work/app",
    });
    await showList(scanResult([location("/leaf", { requiresElevation: true }), managed]));
    expect(within(row("leaf")).getByTitle("Requires administrator access to delete")).toBeVisible();
    expect(within(row("leaf")).getByTitle("Reveal /leaf")).toBeVisible();
    expect(within(row("Docker images")).queryByTitle(/^Reveal/)).toBeNull();
    expect(within(row("Docker images")).getByText(wholeText("(/work/app)"))).toBeVisible();
  });

  it("tells when no location passes the filters", async () => {
    render(
      <AppProvider>
        <SeedScanResult result={scanResult([location("/b", { size: 0 })])} />
        <LocationList />
      </AppProvider>,
    );
    expect(await screen.findByText("No items match the current filters")).toBeVisible();
  });
});

describe("LocationList virtualisation", () => {
  it("draws only the visible rows and 5 more, each at its fixed height and offset", async () => {
    const many = scanResult(
      Array.from({ length: 1000 }, (_, index) =>
        location(`/loc/${index}`, { size: 2000 - index, risk: index < 500 ? "HIGH" : "LOW" }),
      ),
    );
    await showList(many);
    // 600 px: the 52 px header and 10 items of 56 px are visible, then 5 more.
    const drawn = document.querySelectorAll("[data-row]");
    expect(drawn.length).toBe(16);
    const [header, first, second] = [...drawn] as HTMLElement[];
    expect(header.style.height).toBe("52px");
    expect(header.style.transform).toBe("translateY(16px)");
    expect(first.style.height).toBe("56px");
    expect(first.style.transform).toBe("translateY(68px)");
    expect(second.style.transform).toBe("translateY(124px)");
  });
});

describe("LocationRow path line", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it("reveals the path, and copies it with a mark that lasts 2000 ms from each copy", async () => {
    shell.on("plugin:opener|reveal_item", () => null).on("plugin:clipboard|write_text", () => null);
    await showList(
      scanResult([location("/home/user/work/application/target/debug/build", { size: 5 })]),
    );
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });

    await user.click(screen.getByTitle("Reveal /home/user/work/application/target/debug/build"));
    expect(screen.getByText("/home/.../debug/build")).toBeVisible();
    await waitFor(() =>
      expect(shell.callsOf("plugin:opener|reveal_item")).toEqual([
        { paths: ["/home/user/work/application/target/debug/build"] },
      ]),
    );

    await user.click(screen.getByRole("button", { name: "Copy path" }));
    await screen.findByRole("button", { name: "Copied!" });
    expect(shell.callsOf("plugin:clipboard|write_text")).toEqual([
      { text: "/home/user/work/application/target/debug/build" },
    ]);
    act(() => void vi.advanceTimersByTime(1500));
    await user.click(screen.getByRole("button", { name: "Copied!" }));
    await waitFor(() => expect(shell.callsOf("plugin:clipboard|write_text")).toHaveLength(2));
    act(() => void vi.advanceTimersByTime(1500));
    expect(screen.getByRole("button", { name: "Copied!" })).toBeVisible();
    act(() => void vi.advanceTimersByTime(600));
    expect(screen.getByRole("button", { name: "Copy path" })).toBeVisible();
  });

  it.each([
    ["the pointer comes over the path line", () => userEvent.hover(screen.getByText("/a"))],
    ["the copy button takes the focus", () => act(() => copyButton().focus())],
  ])("makes the copy icon only once %s, and keeps it", async (_, reach) => {
    await showList(scanResult([location("/a", { size: 5 })]));
    expect(copyButton().querySelector("svg")).toBeNull();
    await reach();
    expect(copyButton().querySelector("svg")).not.toBeNull();
    await userEvent.unhover(screen.getByText("/a"));
    act(() => copyButton().blur());
    expect(copyButton().querySelector("svg")).not.toBeNull();
  });

  it("shows no mark after a failed copy", async () => {
    shell.on("plugin:clipboard|write_text", () => {
      throw new Error("clipboard unavailable");
    });
    await showList(scanResult([location("/a", { size: 5 })]));
    await userEvent.click(screen.getByRole("button", { name: "Copy path" }));
    await waitFor(() => expect(shell.callsOf("plugin:clipboard|write_text")).toHaveLength(1));
    await waitFor(() => expect(shell.callsOf("plugin:log|write")).toHaveLength(1));
    expect(screen.getByRole("button", { name: "Copy path" })).toBeVisible();
  });
});

describe("odd names in the list", () => {
  const RLO_PATH = "/w/rlo\u202Eexe.txt/node_modules";
  const odd = location(RLO_PATH, { name: "new\nline", projectRoot: "rlo\u202Eexe.txt", size: 5 });

  it("shows the name, the project folder and the path escaped; reveal and copy take the exact path", async () => {
    shell.on("plugin:opener|reveal_item", () => null).on("plugin:clipboard|write_text", () => null);
    await showList(scanResult([odd]));
    const name = screen.getByTestId("location-name");
    const line = name.closest<HTMLElement>("[data-row]")!;
    expect(name).toHaveTextContent("new⟨U+000A⟩line");
    // Not "(rlo(txt.exe": the parentheses stay outside the folder's own run.
    expect(within(line).getByTitle("rlo\u202Eexe.txt")).toHaveTextContent("(rlo⟨U+202E⟩exe.txt)");
    const reveal = within(line).getByTitle(`Reveal ${RLO_PATH}`);
    expect(reveal).toHaveTextContent("/w/rlo⟨U+202E⟩exe.txt/node_modules");
    expect(actingTextsIn(line)).toEqual([]);

    await userEvent.click(reveal);
    await waitFor(() =>
      expect(shell.callsOf("plugin:opener|reveal_item")).toEqual([{ paths: [RLO_PATH] }]),
    );
    await userEvent.click(within(line).getByRole("button", { name: "Copy path" }));
    await waitFor(() =>
      expect(shell.callsOf("plugin:clipboard|write_text")).toEqual([{ text: RLO_PATH }]),
    );
    await userEvent.click(within(line).getByRole("checkbox", { name: "Select new\nline" }));
    expect(selection()).toEqual([RLO_PATH]);
  });

  it("shows a group named after an odd name the same way", () => {
    const group = {
      by: "name" as const,
      key: "new\nline",
      label: "new\nline",
      locations: [odd],
      totalSize: 5,
    };
    render(
      <GroupHeader
        group={group}
        collapsed={false}
        selection="none"
        onToggleCollapsed={() => {}}
        onToggleGroup={() => {}}
      />,
    );
    expect(screen.getByRole("button", { expanded: true })).toHaveTextContent(
      "new⟨U+000A⟩line 1 items 5.00 B",
    );
    expect(actingTextsIn(document.body)).toEqual([]);
  });
});
