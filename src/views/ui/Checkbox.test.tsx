import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Checkbox } from "./Checkbox";

describe("Checkbox", () => {
  it.each([
    [false, false, "false"],
    [true, false, "true"],
    [false, true, "mixed"],
  ])("checked %s, indeterminate %s reads as %s", (checked, indeterminate, state) => {
    render(
      <Checkbox
        checked={checked}
        indeterminate={indeterminate}
        onChange={() => {}}
        aria-label="x"
      />,
    );
    expect(screen.getByRole("checkbox", { name: "x" })).toHaveAttribute("aria-checked", state);
  });

  it("hands the new value to onChange on a click, on Space and on Enter", async () => {
    const onChange = vi.fn();
    const { rerender } = render(<Checkbox checked={false} onChange={onChange} aria-label="x" />);
    await userEvent.click(screen.getByRole("checkbox"));
    expect(onChange).toHaveBeenLastCalledWith(true);
    rerender(<Checkbox checked onChange={onChange} aria-label="x" />);
    await userEvent.keyboard(" ");
    expect(onChange).toHaveBeenLastCalledWith(false);
    await userEvent.keyboard("{Enter}");
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it("does nothing while disabled", async () => {
    const onChange = vi.fn();
    render(<Checkbox checked={false} disabled onChange={onChange} aria-label="x" />);
    await userEvent.click(screen.getByRole("checkbox"));
    expect(onChange).not.toHaveBeenCalled();
  });
});
