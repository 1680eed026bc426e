// A small rounded label: a light tint of its colour behind a darker shade of it.
import type { ReactNode } from "react";

export type BadgeColor = "zinc" | "green" | "yellow" | "red";

const COLORS: Record<BadgeColor, string> = {
  zinc: "bg-zinc-600/10 text-zinc-700 dark:bg-white/5 dark:text-zinc-400",
  green: "bg-green-500/15 text-green-700 dark:bg-green-500/10 dark:text-green-400",
  yellow: "bg-yellow-400/20 text-yellow-700 dark:bg-yellow-400/10 dark:text-yellow-300",
  red: "bg-red-500/15 text-red-700 dark:bg-red-500/10 dark:text-red-400",
};

export function Badge({
  color = "zinc",
  className = "",
  children,
}: {
  color?: BadgeColor;
  className?: string;
  children: ReactNode;
}) {
  return (
    <span
      className={`inline-flex items-center justify-center gap-x-1.5 rounded-md px-1.5 py-0.5 text-xs/5 font-medium whitespace-nowrap ${COLORS[color]} ${className}`}
    >
      {children}
    </span>
  );
}
