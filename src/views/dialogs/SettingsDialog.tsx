// The project folders that a scan searches, with "Add Folder" and a remove button per folder. Its
// error line lives outside the dialog's panel, so it outlasts closing until the next "Add Folder".
import { FolderPlus, Settings, X } from "lucide-react";
import { useState } from "react";
import { useApp } from "../../state/AppProvider";
import { addFoldersFromPicker, removeFolder } from "../../state/projectDirectories";
import { APP_NAME } from "../appInfo";
import { Button } from "../ui/Button";
import { Dialog, DialogActions, DialogBody, DialogTitle } from "../ui/Dialog";
import { FOCUS_RING } from "../ui/focusRing";
import { ShownPath, ShownText } from "../ui/ShownText";

export function SettingsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { projectDirectories, addProjectDirectory, removeProjectDirectory } = useApp();
  const [errorLine, setErrorLine] = useState<string | null>(null);

  const addFolder = async () => {
    setErrorLine(null);
    const failure = await addFoldersFromPicker(addProjectDirectory);
    if (failure !== null) setErrorLine(failure);
  };
  const remove = async (path: string) => {
    const failure = await removeFolder(removeProjectDirectory, path);
    if (failure !== null) setErrorLine(failure);
  };

  return (
    <Dialog open={open} onClose={onClose}>
      <DialogTitle>
        <Settings className="size-5 text-zinc-500" aria-hidden="true" />
        Settings
      </DialogTitle>
      <DialogBody>
        <h3 className="text-sm font-semibold text-zinc-950 dark:text-white">
          Project Search Paths
        </h3>
        <p className="mt-1 text-sm/6 text-zinc-500 dark:text-zinc-400">
          {`Add root directories containing your projects. ${APP_NAME} will search inside these for build artifacts like node_modules, target, and dist folders.`}
        </p>
        {projectDirectories.length > 0 ? (
          <ul className="mt-3 flex max-h-56 flex-col gap-2 overflow-y-auto">
            {projectDirectories.map((path) => (
              <li
                key={path}
                className="flex items-center gap-2 rounded-lg bg-zinc-100 py-1.5 pr-1.5 pl-3 dark:bg-zinc-800"
              >
                <span
                  className="min-w-0 flex-1 truncate font-mono text-xs text-zinc-700 dark:text-zinc-300"
                  title={path}
                >
                  <ShownPath path={path} />
                </span>
                <button
                  type="button"
                  onClick={() => void remove(path)}
                  aria-label="Remove directory"
                  className={`shrink-0 rounded-md p-1 text-zinc-500 hover:bg-red-50 hover:text-red-600 dark:text-zinc-400 dark:hover:bg-red-950 dark:hover:text-red-400 ${FOCUS_RING}`}
                >
                  <X className="size-4" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <p className="mt-3 text-sm text-zinc-500 italic dark:text-zinc-400">
            No search paths configured
          </p>
        )}
        {/* The dialog opens on "Add Folder", not on the first folder's remove button. */}
        <Button outline autoFocus className="mt-4" onClick={() => void addFolder()}>
          <FolderPlus aria-hidden="true" />
          Add Folder
        </Button>
        {errorLine !== null && (
          <p role="alert" className="mt-3 text-sm break-words text-red-600 dark:text-red-400">
            <ShownText text={errorLine} />
          </p>
        )}
      </DialogBody>
      <DialogActions>
        <Button onClick={onClose}>Done</Button>
      </DialogActions>
    </Dialog>
  );
}
