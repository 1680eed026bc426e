// The filter bar's choices and the rules of its labels and resets.
import type { RiskLevel } from "../records";
import type { FilterState, GroupBy, SortBy } from "../state/types";
import { ALL_RISKS, RISK_LABELS } from "./risk";

export interface FilterOption<T> {
  value: T;
  label: string;
}

export const GROUP_OPTIONS: readonly FilterOption<GroupBy>[] = [
  { value: "risk", label: "Risk" },
  { value: "category", label: "Category" },
  { value: "name", label: "Name" },
];

export const SORT_OPTIONS: readonly FilterOption<SortBy>[] = [
  { value: "size-desc", label: "Size (largest)" },
  { value: "size-asc", label: "Size (smallest)" },
  { value: "priority-desc", label: "Risk (high first)" },
  { value: "priority-asc", label: "Risk (low first)" },
  { value: "name", label: "Name (A-Z)" },
  { value: "path", label: "Path (A-Z)" },
];

export const RISK_OPTIONS: readonly FilterOption<RiskLevel>[] = ALL_RISKS.map((risk) => ({
  value: risk,
  label: RISK_LABELS[risk],
}));

const MEBIBYTE = 1024 * 1024;

export const MIN_SIZE_OPTIONS: readonly FilterOption<number>[] = [
  { value: 10 * MEBIBYTE, label: "10 MB" },
  { value: 100 * MEBIBYTE, label: "100 MB" },
  { value: 1024 * MEBIBYTE, label: "1 GB" },
];

export function optionLabel<T>(options: readonly FilterOption<T>[], value: T): string {
  return options.find((option) => option.value === value)?.label ?? String(value);
}

// "All" when every choice is taken, else how many are.
export function countLabel(chosen: number, available: number): string {
  return chosen === available ? "All" : `${chosen} selected`;
}

// Whole mebibytes: the choice "1 GB" reads "1024 MB".
export function minSizeLabel(minSize: number): string {
  return minSize === 0 ? "All" : `${Math.round(minSize / MEBIBYTE)} MB`;
}

// Adds a missing value, removes a present one, but never the last one: the same set then.
export function toggleKeepingOne<T>(chosen: ReadonlySet<T>, value: T): ReadonlySet<T> {
  if (!chosen.has(value)) return new Set([...chosen, value]);
  if (chosen.size === 1) return chosen;
  const next = new Set(chosen);
  next.delete(value);
  return next;
}

// The custom size field: its leading whole number (base 10) in MB, or nothing for anything else.
export function parseMinSizeField(text: string): number | null {
  const megabytes = Number.parseInt(text, 10);
  return Number.isNaN(megabytes) || megabytes < 0 ? null : megabytes * MEBIBYTE;
}

export function defaultFilterWith(
  defaults: FilterState,
  availableCategories: ReadonlySet<string>,
): FilterState {
  return { ...defaults, categories: new Set(availableCategories) };
}

// "Reset All" has nothing to do: the defaults' grouping and order, every risk, every available
// category and no least size.
export function isDefaultFilter(
  filter: FilterState,
  defaults: FilterState,
  availableCategories: ReadonlySet<string>,
): boolean {
  return (
    filter.groupBy === defaults.groupBy &&
    filter.sortBy === defaults.sortBy &&
    filter.riskLevels.size === ALL_RISKS.length &&
    filter.categories.size === availableCategories.size &&
    filter.minSize === defaults.minSize
  );
}
