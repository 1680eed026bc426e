// The modal dialog frame on Headless UI's Dialog, which traps keyboard focus inside the open panel
// and calls onClose on Escape and on a click outside the panel. On narrow windows the panel sits
// at the bottom edge and slides up; from 40rem on it is centred and grows in slightly.
import {
  Description,
  Dialog as HeadlessDialog,
  DialogBackdrop,
  DialogPanel,
  DialogTitle as HeadlessDialogTitle,
} from "@headlessui/react";
import type { ReactNode } from "react";

export function Dialog({
  open,
  onClose,
  children,
}: {
  open: boolean;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <HeadlessDialog open={open} onClose={onClose} className="relative z-50">
      <DialogBackdrop
        transition
        className="fixed inset-0 bg-zinc-950/25 transition-opacity duration-100 data-closed:opacity-0 dark:bg-zinc-950/50"
      />
      <div className="fixed inset-0 w-screen overflow-y-auto pt-6 sm:pt-0">
        <div className="flex min-h-full items-end justify-center sm:items-center sm:p-4">
          <DialogPanel
            transition
            className="w-full max-w-lg min-w-0 rounded-t-2xl bg-white p-6 shadow-lg ring-1 ring-zinc-950/10 transition duration-100 will-change-transform data-closed:translate-y-12 data-closed:opacity-0 sm:rounded-2xl sm:p-8 sm:data-closed:translate-y-0 sm:data-closed:scale-95 dark:bg-zinc-900 dark:ring-white/10"
          >
            {children}
          </DialogPanel>
        </div>
      </div>
    </HeadlessDialog>
  );
}

export function DialogTitle({ children }: { children: ReactNode }) {
  return (
    <HeadlessDialogTitle className="flex items-center gap-2 text-lg/6 font-semibold text-balance text-zinc-950 sm:text-base/6 dark:text-white">
      {children}
    </HeadlessDialogTitle>
  );
}

export function DialogDescription({ children }: { children: ReactNode }) {
  return (
    <Description className="mt-2 text-sm/6 text-pretty text-zinc-500 dark:text-zinc-400">
      {children}
    </Description>
  );
}

export function DialogBody({ children }: { children: ReactNode }) {
  return <div className="mt-6">{children}</div>;
}

// Stacked at full width, last action on top, below 40rem; side by side on the right above.
export function DialogActions({ children }: { children: ReactNode }) {
  return (
    <div className="mt-8 flex flex-col-reverse items-center justify-end gap-3 *:w-full sm:flex-row sm:*:w-auto">
      {children}
    </div>
  );
}
