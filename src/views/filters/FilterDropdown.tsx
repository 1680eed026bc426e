// A filter's button and its floating panel (Headless UI's Popover): the panel opens under the
// button's start edge above everything else, fades and scales in, and closes on a click outside
// or Escape. The panel is opaque and blurs nothing behind it: it fades out over the list's first
// frame after a choice, and a blurred backdrop is the dearest thing to paint on the CPU. The choices are its content; single choices can close it, and an optional "Reset"
// ends it.
import { Popover, PopoverButton, PopoverPanel } from "@headlessui/react";
import { ChevronsUpDown } from "lucide-react";
import { useId, type ReactNode } from "react";
import type { FilterOption } from "../../lib/filterOptions";
import { FOCUS_RING } from "../ui/focusRing";

interface FilterDropdownProps {
  label: string;
  minWidth: string;
  panelWidth?: string;
  onReset?: () => void;
  resetDisabled?: boolean;
  closeOnSelect?: boolean;
  // The id of the filter's caption ("Risk:"), read before the label by assistive technology.
  captionId?: string;
  children: ReactNode;
}

export function FilterDropdown({
  label,
  minWidth,
  panelWidth,
  onReset,
  resetDisabled = false,
  closeOnSelect = false,
  captionId,
  children,
}: FilterDropdownProps) {
  const labelId = useId();
  return (
    <Popover className="relative">
      <PopoverButton
        aria-labelledby={captionId ? `${captionId} ${labelId}` : undefined}
        style={{ minWidth }}
        className={`inline-flex items-center justify-between gap-2 rounded-lg border border-zinc-950/10 bg-white py-1 pr-2 pl-3 text-sm/6 text-zinc-950 shadow-xs data-hover:border-zinc-950/20 data-open:border-zinc-950/20 dark:border-white/10 dark:bg-white/5 dark:text-white dark:data-hover:border-white/20 ${FOCUS_RING}`}
      >
        <span id={labelId} className="truncate">
          {label}
        </span>
        <ChevronsUpDown className="size-4 shrink-0 text-zinc-500" aria-hidden="true" />
      </PopoverButton>
      <PopoverPanel
        transition
        anchor={{ to: "bottom start", gap: 4 }}
        style={panelWidth ? { width: panelWidth } : undefined}
        className="z-30 flex min-w-(--button-width) origin-top-left flex-col rounded-xl bg-white p-1 shadow-lg ring-1 ring-zinc-950/10 transition duration-100 ease-out focus:outline-none data-closed:scale-95 data-closed:opacity-0 dark:bg-zinc-800 dark:ring-white/10"
      >
        {({ close }) => (
          <>
            <div className="flex flex-col" onClick={closeOnSelect ? () => close() : undefined}>
              {children}
            </div>
            {onReset && (
              <>
                <div className="mx-2 my-1 h-px bg-zinc-950/10 dark:bg-white/10" />
                <button
                  type="button"
                  onClick={onReset}
                  disabled={resetDisabled}
                  className={`mx-auto rounded-md px-3 py-1 text-sm font-medium text-zinc-700 hover:bg-zinc-950/5 disabled:pointer-events-none disabled:text-zinc-400 dark:text-zinc-300 dark:hover:bg-white/5 dark:disabled:text-zinc-600 ${FOCUS_RING}`}
                >
                  Reset
                </button>
              </>
            )}
          </>
        )}
      </PopoverPanel>
    </Popover>
  );
}

// One entry of a single-choice list; the current one is blue with white text.
export function FilterChoice({
  selected,
  onSelect,
  children,
}: {
  selected: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      className={`rounded-md px-2 py-1.5 text-left text-sm whitespace-nowrap ${selected ? "bg-blue-600 text-white" : "text-zinc-950 hover:bg-zinc-950/5 dark:text-white dark:hover:bg-white/5"} ${FOCUS_RING}`}
    >
      {children}
    </button>
  );
}

// A single-choice list: one entry per option, the option holding `value` marked current.
export function FilterChoices<T>({
  options,
  value,
  onChoose,
}: {
  options: readonly FilterOption<T>[];
  value: T;
  onChoose: (value: T) => void;
}) {
  return options.map((option) => (
    <FilterChoice
      key={String(option.value)}
      selected={option.value === value}
      onSelect={() => onChoose(option.value)}
    >
      {option.label}
    </FilterChoice>
  ));
}
