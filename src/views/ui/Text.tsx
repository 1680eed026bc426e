// Running text: grey paragraphs and near-black strong words.
import type { ReactNode } from "react";

export function Text({ className = "", children }: { className?: string; children: ReactNode }) {
  return <p className={`text-sm/6 text-zinc-500 dark:text-zinc-400 ${className}`}>{children}</p>;
}

export function Strong({ children }: { children: ReactNode }) {
  return <strong className="font-medium text-zinc-950 dark:text-white">{children}</strong>;
}
