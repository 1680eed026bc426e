// The page's button: solid in a colour, outlined, or plain; built on Headless UI's Button, which
// reports hover, keyboard focus and disabled as data attributes.
import {
  Button as HeadlessButton,
  type ButtonProps as HeadlessButtonProps,
} from "@headlessui/react";
import { forwardRef } from "react";
import { FOCUS_RING } from "./focusRing";

type ButtonColor = "dark" | "red" | "amber" | "blue";

const SOLID: Record<ButtonColor, string> = {
  dark: "bg-zinc-900 text-white data-hover:bg-zinc-700 dark:bg-zinc-600 dark:data-hover:bg-zinc-500",
  red: "bg-red-600 text-white data-hover:bg-red-500",
  amber: "bg-amber-400 text-amber-950 data-hover:bg-amber-300",
  blue: "bg-blue-600 text-white data-hover:bg-blue-500",
};

const OUTLINE =
  "border border-zinc-950/15 text-zinc-950 data-hover:bg-zinc-950/5 dark:border-white/20 dark:text-white dark:data-hover:bg-white/5";

const PLAIN = "text-zinc-950 data-hover:bg-zinc-950/5 dark:text-white dark:data-hover:bg-white/10";

const BASE = `relative inline-flex items-center justify-center gap-x-2 rounded-lg px-3 py-1.5 text-sm/6 font-semibold whitespace-nowrap select-none cursor-default data-disabled:opacity-50 pointer-coarse:min-h-11 pointer-coarse:min-w-11 [&>svg]:size-4 [&>svg]:shrink-0 ${FOCUS_RING}`;

type ButtonProps = Omit<HeadlessButtonProps, "className" | "color"> & {
  color?: ButtonColor;
  outline?: boolean;
  plain?: boolean;
  className?: string;
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { color = "dark", outline = false, plain = false, className = "", type = "button", ...props },
  ref,
) {
  const look = plain ? PLAIN : outline ? OUTLINE : `shadow-sm ${SOLID[color]}`;
  return (
    <HeadlessButton ref={ref} type={type} className={`${BASE} ${look} ${className}`} {...props} />
  );
});
