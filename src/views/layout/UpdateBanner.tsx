// The band that offers a found update; it hides its cross while the update downloads.
import { X } from "lucide-react";
import { APP_NAME } from "../appInfo";
import { FOCUS_RING } from "../ui/focusRing";
import { ShownText } from "../ui/ShownText";

export function UpdateBanner({
  version,
  downloading,
  onUpdate,
  onDismiss,
}: {
  version: string;
  downloading: boolean;
  onUpdate: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="flex items-center justify-between gap-4 border-b border-blue-200 bg-blue-50 px-4 py-2 text-sm text-blue-800 dark:border-blue-900 dark:bg-blue-950/60 dark:text-blue-200">
      <p className="min-w-0">
        {APP_NAME} <ShownText text={version} /> is available.
      </p>
      <div className="flex shrink-0 items-center gap-2">
        <button
          type="button"
          onClick={onUpdate}
          disabled={downloading}
          className={`rounded-md bg-blue-600 px-2.5 py-1 text-xs font-semibold text-white hover:bg-blue-500 disabled:opacity-50 ${FOCUS_RING}`}
        >
          {downloading ? "Downloading..." : "Update"}
        </button>
        {!downloading && (
          <button
            type="button"
            onClick={onDismiss}
            aria-label="Dismiss"
            className={`rounded-md p-1 text-blue-700 hover:bg-blue-100 dark:text-blue-300 dark:hover:bg-blue-900 ${FOCUS_RING}`}
          >
            <X className="size-4" aria-hidden="true" />
          </button>
        )}
      </div>
    </div>
  );
}
