// Check boxes (role "checkbox", "mixed" when partly checked). The mark is a small rounded square,
// filled and ticked when checked, with a short dash when partly checked; it draws itself from the
// data attributes of the nearest check box around it, so a whole line can be the check box
// (`CheckboxLine`, on Headless UI's Checkbox) as well as the square alone (`Checkbox`).
//
// The square alone is a plain button: the list draws one on every row, and a row that scrolls into
// view must cost little to make. A button takes the keyboard focus and turns Space and Enter into
// a click by itself.
import { Checkbox as HeadlessCheckbox } from "@headlessui/react";
import type { MouseEventHandler, ReactNode } from "react";
import { FOCUS_RING } from "./focusRing";

interface CheckboxBaseProps {
  checked: boolean;
  indeterminate?: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  "aria-label"?: string;
}

function CheckboxMark() {
  return (
    <span className="inline-flex size-4 shrink-0 items-center justify-center rounded-[0.3125rem] border border-zinc-950/25 bg-white shadow-xs group-data-checked:border-transparent group-data-checked:bg-zinc-900 group-data-indeterminate:border-transparent group-data-indeterminate:bg-zinc-900 group-data-disabled:opacity-50 dark:border-white/25 dark:bg-white/5 dark:group-data-checked:bg-zinc-500 dark:group-data-indeterminate:bg-zinc-500">
      <svg
        viewBox="0 0 14 14"
        fill="none"
        aria-hidden="true"
        className="invisible size-3.5 stroke-white group-data-checked:visible group-data-indeterminate:visible"
      >
        <path
          d="M3 8L6 11L11 3.5"
          strokeWidth={2}
          strokeLinecap="round"
          strokeLinejoin="round"
          className="group-data-indeterminate:hidden"
        />
        <path
          d="M3 7H11"
          strokeWidth={2}
          strokeLinecap="round"
          className="hidden group-data-indeterminate:block"
        />
      </svg>
    </span>
  );
}

export function Checkbox({
  checked,
  indeterminate = false,
  onChange,
  disabled = false,
  className = "",
  onClick,
  "aria-label": ariaLabel,
}: CheckboxBaseProps & { className?: string; onClick?: MouseEventHandler<HTMLElement> }) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={indeterminate ? "mixed" : checked}
      aria-label={ariaLabel}
      disabled={disabled}
      data-checked={checked ? "" : undefined}
      data-indeterminate={indeterminate ? "" : undefined}
      data-disabled={disabled ? "" : undefined}
      onClick={(event) => {
        onClick?.(event);
        onChange(!checked);
      }}
      className={`group relative inline-flex shrink-0 rounded-[0.3125rem] pointer-coarse:before:absolute pointer-coarse:before:-inset-3.5 ${FOCUS_RING} ${className}`}
    >
      <CheckboxMark />
    </button>
  );
}

// A line that is one check box as a whole: a click anywhere on it, or Space, toggles it.
export function CheckboxLine({
  className = "",
  children,
  ...props
}: CheckboxBaseProps & { className?: string; children: ReactNode }) {
  return (
    <HeadlessCheckbox
      {...props}
      className={`group flex w-full cursor-default items-center gap-3 rounded-md px-2 py-1.5 text-sm text-zinc-950 data-hover:bg-zinc-950/5 dark:text-white dark:data-hover:bg-white/5 ${FOCUS_RING} ${className}`}
    >
      <CheckboxMark />
      {children}
    </HeadlessCheckbox>
  );
}
