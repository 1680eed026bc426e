import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AppProvider, useApp } from "../../state/AppProvider";
import { installPageShell } from "../../test/fakePage";
import { removeFakeShell } from "../../test/fakeShell";
import { FilterBar } from "./FilterBar";

const MB = 1048576;

beforeEach(() => {
  installPageShell({
    metadata: {
      zeta: { name: "Zeta tools" },
      alpha_cache: { name: "Alpha" },
      mid: { name: "Mid" },
    },
  });
});
afterEach(removeFakeShell);

// The filter record as text, so tests read what the bar stored.
function FilterProbe() {
  const { filterState: f } = useApp();
  const text = [
    f.groupBy,
    f.sortBy,
    [...f.riskLevels].sort().join("+"),
    [...f.categories].sort().join("+"),
    f.minSize,
  ].join(" ");
  return <output data-testid="filter">{text}</output>;
}

async function showBar() {
  render(
    <AppProvider>
      <FilterBar />
      <FilterProbe />
    </AppProvider>,
  );
  await waitFor(() => expect(filter()).toContain("alpha_cache"));
}

const filter = () => screen.getByTestId("filter").textContent;
const dropdown = (caption: string) =>
  screen.getByRole("button", { name: new RegExp(`^${caption}`) });
const panelEntries = () =>
  screen
    .getAllByRole("button")
    .filter((button) => button.hasAttribute("aria-pressed"))
    .map((button) => button.textContent);
const open = (caption: string) => userEvent.click(dropdown(caption));

describe("FilterBar", () => {
  it("offers grouping and order in their tables' order and closes after a choice", async () => {
    await showBar();
    expect(dropdown("Group:")).toHaveAccessibleName("Group: Risk");
    await open("Group:");
    expect(panelEntries()).toEqual(["Risk", "Category", "Name"]);
    await userEvent.click(screen.getByRole("button", { name: "Category" }));
    expect(filter()).toMatch(/^category size-desc /);
    await waitFor(() => expect(panelEntries()).toEqual([]));
    expect(dropdown("Group:")).toHaveAccessibleName("Group: Category");

    await open("Sort:");
    expect(panelEntries()).toEqual([
      "Size (largest)",
      "Size (smallest)",
      "Risk (high first)",
      "Risk (low first)",
      "Name (A-Z)",
      "Path (A-Z)",
    ]);
    expect(screen.getByRole("button", { name: "Size (largest)", pressed: true })).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Risk (low first)" }));
    expect(filter()).toMatch(/^category priority-asc /);
    expect(dropdown("Sort:")).toHaveAccessibleName("Sort: Risk (low first)");
  });

  it("never unchecks the last risk, counts the chosen ones, and resets them", async () => {
    await showBar();
    await open("Risk:");
    const reset = screen.getByRole("button", { name: "Reset" });
    expect(reset).toBeDisabled();
    await userEvent.click(screen.getByRole("checkbox", { name: "Low Risk" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Medium Risk" }));
    expect(dropdown("Risk:")).toHaveAccessibleName("Risk: 1 selected");
    await userEvent.click(screen.getByRole("checkbox", { name: "High Risk" }));
    expect(filter()).toContain(" HIGH ");
    expect(screen.getByRole("checkbox", { name: "High Risk" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    // The dropdown stayed open through every click.
    expect(reset).toBeEnabled();
    await userEvent.click(reset);
    expect(filter()).toContain(" HIGH+LOW+MEDIUM ");
    expect(dropdown("Risk:")).toHaveAccessibleName("Risk: All");
    expect(reset).toBeDisabled();
  });

  it("lists the available categories by id with their names, keeping at least one", async () => {
    await showBar();
    await open("Category:");
    const panel = screen.getByRole("checkbox", { name: "Alpha" }).parentElement!;
    expect(
      within(panel)
        .getAllByRole("checkbox")
        .map((box) => box.textContent),
    ).toEqual(["Alpha", "Mid", "Zeta tools"]);
    await userEvent.click(screen.getByRole("checkbox", { name: "Alpha" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Mid" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Zeta tools" }));
    expect(filter()).toContain(" zeta ");
    expect(dropdown("Category:")).toHaveAccessibleName("Category: 1 selected");
    await userEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(filter()).toContain(" alpha_cache+mid+zeta ");
    expect(dropdown("Category:")).toHaveAccessibleName("Category: All");
  });

  it("sets the least size from a choice or the custom field, and resets it", async () => {
    await showBar();
    await open("Minimum size:");
    expect(panelEntries()).toEqual(["10 MB", "100 MB", "1 GB"]);
    expect(screen.getByRole("button", { name: "Reset" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "1 GB" }));
    expect(filter()).toMatch(new RegExp(` ${1024 * MB}$`));
    expect(dropdown("Minimum size:")).toHaveAccessibleName("Minimum size: 1024 MB");
    expect(screen.getByRole("button", { name: "1 GB", pressed: true })).toBeVisible();

    const field = screen.getByRole("spinbutton", { name: "Custom" });
    await userEvent.type(field, "250");
    expect(filter()).toMatch(new RegExp(` ${250 * MB}$`));
    expect(dropdown("Minimum size:")).toHaveAccessibleName("Minimum size: 250 MB");
    await userEvent.clear(field);
    expect(filter()).toMatch(new RegExp(` ${250 * MB}$`));

    await userEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(filter()).toMatch(/ 0$/);
    expect(dropdown("Minimum size:")).toHaveAccessibleName("Minimum size: All");
  });

  it("Reset All is usable only away from the defaults, and restores every category", async () => {
    await showBar();
    const resetAll = screen.getByRole("button", { name: "Reset All" });
    expect(resetAll).toBeDisabled();

    await open("Group:");
    await userEvent.click(screen.getByRole("button", { name: "Name" }));
    await open("Category:");
    await userEvent.click(screen.getByRole("checkbox", { name: "Mid" }));
    await userEvent.click(screen.getByText("Group:"));
    expect(resetAll).toBeEnabled();

    await userEvent.click(resetAll);
    expect(filter()).toBe("risk size-desc HIGH+LOW+MEDIUM alpha_cache+mid+zeta 0");
    expect(resetAll).toBeDisabled();
  });
});
