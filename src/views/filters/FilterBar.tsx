// The filter bar: grouping, order, risks, categories and least size, each in its dropdown, and
// "Reset All". Every change replaces the whole filter record with one field changed.
import { memo, useId, type ComponentProps } from "react";
import {
  GROUP_OPTIONS,
  MIN_SIZE_OPTIONS,
  RISK_OPTIONS,
  SORT_OPTIONS,
  countLabel,
  defaultFilterWith,
  isDefaultFilter,
  minSizeLabel,
  optionLabel,
  parseMinSizeField,
  toggleKeepingOne,
} from "../../lib/filterOptions";
import { categoryLabel } from "../../lib/groupLocations";
import { DEFAULT_FILTER, useApp } from "../../state/AppProvider";
import type { AppContextValue, FilterState } from "../../state/types";
import { RiskBadge } from "../list/RiskBadge";
import { Button } from "../ui/Button";
import { CheckboxLine } from "../ui/Checkbox";
import { FOCUS_RING } from "../ui/focusRing";
import { ShownText } from "../ui/ShownText";
import { FilterChoices, FilterDropdown } from "./FilterDropdown";

export function FilterBar() {
  const { filterState, setFilterState, availableCategories, categoryMetadata } = useApp();
  return (
    <FilterFields
      filterState={filterState}
      setFilterState={setFilterState}
      availableCategories={availableCategories}
      categoryMetadata={categoryMetadata}
    />
  );
}

// Drawn again only when the filter, the categories or their names change, not for every change of
// the shared state (a new selection, say).
const FilterFields = memo(function FilterFields({
  filterState,
  setFilterState,
  availableCategories,
  categoryMetadata,
}: Pick<
  AppContextValue,
  "filterState" | "setFilterState" | "availableCategories" | "categoryMetadata"
>) {
  const change = (fields: Partial<FilterState>) =>
    setFilterState((previous) => ({ ...previous, ...fields }));

  const categoryIds = [...availableCategories].sort();
  const allRisksChosen = filterState.riskLevels.size === RISK_OPTIONS.length;
  const allCategoriesChosen = filterState.categories.size === availableCategories.size;

  return (
    <div className="flex flex-wrap items-center gap-x-4 gap-y-2 border-b border-zinc-200 bg-white px-4 py-2 dark:border-zinc-800 dark:bg-zinc-900">
      <ChoiceFilter
        caption="Group:"
        options={GROUP_OPTIONS}
        value={filterState.groupBy}
        minWidth="7rem"
        onChoose={(groupBy) => change({ groupBy })}
      />
      <ChoiceFilter
        caption="Sort:"
        options={SORT_OPTIONS}
        value={filterState.sortBy}
        minWidth="11rem"
        onChoose={(sortBy) => change({ sortBy })}
      />

      <div className="hidden h-6 w-px bg-zinc-200 sm:block dark:bg-zinc-700" aria-hidden="true" />

      <Filter
        caption="Risk:"
        label={countLabel(filterState.riskLevels.size, RISK_OPTIONS.length)}
        minWidth="7.5rem"
        onReset={() => change({ riskLevels: new Set(DEFAULT_FILTER.riskLevels) })}
        resetDisabled={allRisksChosen}
      >
        {RISK_OPTIONS.map((option) => (
          <CheckboxLine
            key={option.value}
            checked={filterState.riskLevels.has(option.value)}
            onChange={() =>
              change({ riskLevels: toggleKeepingOne(filterState.riskLevels, option.value) })
            }
            aria-label={option.label}
          >
            <RiskBadge risk={option.value} className="min-w-24" />
          </CheckboxLine>
        ))}
      </Filter>

      <Filter
        caption="Category:"
        label={countLabel(filterState.categories.size, availableCategories.size)}
        minWidth="7.5rem"
        onReset={() => change({ categories: new Set(availableCategories) })}
        resetDisabled={allCategoriesChosen}
      >
        <div className="flex max-h-72 flex-col overflow-y-auto">
          {categoryIds.map((id) => (
            <CheckboxLine
              key={id}
              checked={filterState.categories.has(id)}
              onChange={() => change({ categories: toggleKeepingOne(filterState.categories, id) })}
            >
              <span className="whitespace-nowrap">
                <ShownText text={categoryLabel(id, categoryMetadata)} />
              </span>
            </CheckboxLine>
          ))}
        </div>
      </Filter>

      <Filter
        caption="Minimum size:"
        label={minSizeLabel(filterState.minSize)}
        minWidth="7rem"
        panelWidth="11rem"
        onReset={() => change({ minSize: 0 })}
        resetDisabled={filterState.minSize === 0}
      >
        <FilterChoices
          options={MIN_SIZE_OPTIONS}
          value={filterState.minSize}
          onChoose={(minSize) => change({ minSize })}
        />
        <div className="mx-2 my-1 h-px bg-zinc-950/10 dark:bg-white/10" />
        <CustomSizeField onSize={(minSize) => change({ minSize })} />
      </Filter>

      <Button
        plain
        className="ml-auto"
        disabled={isDefaultFilter(filterState, DEFAULT_FILTER, availableCategories)}
        onClick={() => setFilterState(defaultFilterWith(DEFAULT_FILTER, availableCategories))}
      >
        Reset All
      </Button>
    </div>
  );
});

// A filter's caption and its dropdown, which assistive technology reads together.
function Filter({
  caption,
  ...dropdown
}: { caption: string } & Omit<ComponentProps<typeof FilterDropdown>, "captionId">) {
  const captionId = useId();
  return (
    <div className="flex items-center gap-2">
      <span id={captionId} className="text-sm text-zinc-500 dark:text-zinc-400">
        {caption}
      </span>
      <FilterDropdown captionId={captionId} {...dropdown} />
    </div>
  );
}

// A filter of single choices, labelled with the current one; taking a choice closes it.
function ChoiceFilter<T>({
  caption,
  minWidth,
  ...choices
}: { caption: string; minWidth: string } & ComponentProps<typeof FilterChoices<T>>) {
  return (
    <Filter
      caption={caption}
      label={optionLabel(choices.options, choices.value)}
      minWidth={minWidth}
      closeOnSelect
    >
      <FilterChoices {...choices} />
    </Filter>
  );
}

// Not filled from the filter: it keeps what was typed, and only readable numbers take effect.
function CustomSizeField({ onSize }: { onSize: (minSize: number) => void }) {
  return (
    <label className="flex items-center gap-2 px-2 py-1 text-sm text-zinc-500 dark:text-zinc-400">
      <input
        type="number"
        min={0}
        placeholder="Custom"
        aria-label="Custom"
        onChange={(event) => {
          const minSize = parseMinSizeField(event.target.value);
          if (minSize !== null) onSize(minSize);
        }}
        className={`w-full min-w-0 rounded-md border border-zinc-950/10 bg-white px-2 py-1 text-zinc-950 dark:border-white/10 dark:bg-white/5 dark:text-white ${FOCUS_RING}`}
      />
      MB
    </label>
  );
}
