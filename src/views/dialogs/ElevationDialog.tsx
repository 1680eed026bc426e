// Offers the retry with administrator access for the paths that failed for lack of permission.
// Escape and a click beside the panel count as "Skip".
import { Lock } from "lucide-react";
import { useState } from "react";
import { itemWord } from "../../lib/plural";
import { Button } from "../ui/Button";
import { Dialog, DialogActions, DialogBody, DialogTitle } from "../ui/Dialog";
import { ShownPath } from "../ui/ShownText";

export function ElevationDialog({
  open,
  paths,
  onGrant,
  onSkip,
}: {
  open: boolean;
  paths: readonly string[];
  onGrant: () => void;
  onSkip: () => void;
}) {
  // The prompt empties its paths as it closes; the panel keeps showing the last ones while it
  // fades out.
  const [shownPaths, setShownPaths] = useState(paths);
  if (open && paths !== shownPaths) setShownPaths(paths);

  return (
    <Dialog open={open} onClose={onSkip}>
      <DialogTitle>
        <Lock className="size-5 text-amber-500" aria-hidden="true" />
        Administrator access needed
      </DialogTitle>
      <DialogBody>
        <p className="text-sm/6 text-zinc-700 dark:text-zinc-300">
          {`${shownPaths.length} ${itemWord(shownPaths.length)} couldn't be deleted due to insufficient permissions. Grant administrator access to retry?`}
        </p>
        <ul className="mt-3 max-h-40 overflow-y-auto font-mono text-xs/5 text-zinc-500 dark:text-zinc-400">
          {shownPaths.map((path, index) => (
            <li key={index} className="truncate" title={path}>
              <ShownPath path={path} />
            </li>
          ))}
        </ul>
      </DialogBody>
      <DialogActions>
        {/* Administrator access is granted only by a deliberate choice. */}
        <Button plain autoFocus onClick={onSkip}>
          Skip
        </Button>
        <Button color="amber" onClick={onGrant}>
          Grant Access
        </Button>
      </DialogActions>
    </Dialog>
  );
}
