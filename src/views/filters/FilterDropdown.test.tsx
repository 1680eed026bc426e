import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { FilterChoice, FilterDropdown } from "./FilterDropdown";

function Harness(props: {
  closeOnSelect?: boolean;
  onReset?: () => void;
  resetDisabled?: boolean;
  onSelect?: () => void;
}) {
  return (
    <>
      <p>outside</p>
      <span id="caption">Sort:</span>
      <FilterDropdown label="Size (largest)" minWidth="11rem" captionId="caption" {...props}>
        <FilterChoice selected onSelect={props.onSelect ?? (() => {})}>
          Size (largest)
        </FilterChoice>
        <FilterChoice selected={false} onSelect={props.onSelect ?? (() => {})}>
          Name (A-Z)
        </FilterChoice>
      </FilterDropdown>
    </>
  );
}

const open = async () => {
  await userEvent.click(screen.getByRole("button", { name: "Sort: Size (largest)" }));
  return screen.getByRole("button", { name: "Name (A-Z)" });
};

describe("FilterDropdown", () => {
  it("opens a panel under its button and closes on a click outside", async () => {
    render(<Harness />);
    expect(screen.queryByRole("button", { name: "Name (A-Z)" })).not.toBeInTheDocument();
    await open();
    await userEvent.click(screen.getByText("outside"));
    await waitFor(() =>
      expect(screen.queryByRole("button", { name: "Name (A-Z)" })).not.toBeInTheDocument(),
    );
  });

  it.each([
    [true, false],
    [false, true],
  ])("closeOnSelect %s: the panel stays open after a choice: %s", async (closeOnSelect, stays) => {
    const onSelect = vi.fn();
    render(<Harness closeOnSelect={closeOnSelect} onSelect={onSelect} />);
    await userEvent.click(await open());
    expect(onSelect).toHaveBeenCalledTimes(1);
    await waitFor(() =>
      expect(screen.queryByRole("button", { name: "Name (A-Z)" }) !== null).toBe(stays),
    );
  });

  it("marks the current choice", async () => {
    render(<Harness />);
    await open();
    expect(screen.getByRole("button", { name: "Size (largest)", pressed: true })).toBeVisible();
    expect(screen.getByRole("button", { name: "Name (A-Z)", pressed: false })).toBeVisible();
  });

  it("ends with Reset only when asked, unusable when disabled", async () => {
    const onReset = vi.fn();
    const { rerender } = render(<Harness />);
    await open();
    expect(screen.queryByRole("button", { name: "Reset" })).not.toBeInTheDocument();

    rerender(<Harness onReset={onReset} resetDisabled />);
    expect(screen.getByRole("button", { name: "Reset" })).toBeDisabled();
    rerender(<Harness onReset={onReset} />);
    await userEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(onReset).toHaveBeenCalledTimes(1);
  });
});
