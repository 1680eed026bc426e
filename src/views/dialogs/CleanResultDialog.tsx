// What the last clean removed and what it could not.
import { formatSize } from "../../lib/format";
import type { CleanResult } from "../../records";
import { Button } from "../ui/Button";
import { Dialog, DialogActions, DialogBody, DialogTitle } from "../ui/Dialog";
import { ShownPath, ShownText } from "../ui/ShownText";

export function CleanResultDialog({
  open,
  result,
  onClose,
}: {
  open: boolean;
  result: CleanResult | null;
  onClose: () => void;
}) {
  return (
    <Dialog open={open && result !== null} onClose={onClose}>
      <DialogTitle>Cleaning Complete</DialogTitle>
      {result && (
        <DialogBody>
          <p className="text-sm/6 text-green-700 dark:text-green-400">
            {`Successfully removed ${result.removed.length} items, freed ${formatSize(result.bytesFreed)}`}
          </p>
          {result.failed.length > 0 && (
            <div className="mt-4">
              <p className="text-sm/6 text-red-700 dark:text-red-400">
                {`Failed to remove ${result.failed.length} items:`}
              </p>
              <ul className="mt-1 max-h-48 list-disc overflow-y-auto pl-5 text-xs/5 break-words text-red-600 dark:text-red-400">
                {result.failed.map(([path, message], index) => (
                  <li key={index}>
                    <ShownPath path={path} />
                    {": "}
                    <ShownText text={message} />
                  </li>
                ))}
              </ul>
            </div>
          )}
        </DialogBody>
      )}
      <DialogActions>
        <Button autoFocus onClick={onClose}>
          OK
        </Button>
      </DialogActions>
    </Dialog>
  );
}
