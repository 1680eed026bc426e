// The user's project folders: stored under "projectDirectories" in the page's settings store, and
// changed through the settings dialog.
import { SETTINGS_STORE, Store, logQuietly, pickFolders, statPath } from "../bridge/plugins";
import { errorText } from "../bridge/transport";

const PROJECT_DIRECTORIES_KEY = "projectDirectories";
const REMOVE_FAILED_PREFIX = "Failed to remove: ";

export async function loadProjectDirectories(): Promise<string[]> {
  const store = await Store.open(SETTINGS_STORE);
  const value = await store.get(PROJECT_DIRECTORIES_KEY);
  // An absent key or null means no folders. A value that is no list (not one this page wrote)
  // counts as none too, and so do entries that are not texts.
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is string => typeof entry === "string");
}

async function saveProjectDirectories(folders: readonly string[]): Promise<void> {
  const store = await Store.open(SETTINGS_STORE);
  await store.set(PROJECT_DIRECTORIES_KEY, folders);
  await store.save();
}

// The stored folders first, then those of `shown` that the store does not hold, each once.
function mergeFolderLists(stored: readonly string[], shown: readonly string[]): string[] {
  const merged = [...new Set(stored)];
  for (const folder of shown) if (!merged.includes(folder)) merged.push(folder);
  return merged;
}

// The list that the shared state shows, and the writes to the store.
//
// After a failed start-up the state shows no folders although the store may hold some. So until
// the state is known to mirror the store, every change first reads the stored list again and
// works on that list merged with what the state shows: a change never writes away folders that
// are stored. Writes run one after another, each on the list as the one before left it.
export class ProjectFolders {
  readonly #onChange: (folders: readonly string[]) => void;
  #folders: readonly string[] = [];
  #mirrorsStore = false;
  #writes: Promise<void> = Promise.resolve();

  constructor(onChange: (folders: readonly string[]) => void) {
    this.#onChange = onChange;
  }

  get current(): readonly string[] {
    return this.#folders;
  }

  // Start-up read the stored list.
  adoptStored(folders: readonly string[]): void {
    this.#mirrorsStore = true;
    this.#show(folders);
  }

  // Appends the folder unless the list holds that exact text, and saves without waiting. A failed
  // save is not shown: the folder stays in the list all the same.
  add(path: string): void {
    if (this.#folders.includes(path)) return;
    this.#show([...this.#folders, path]);
    this.#write(async () => saveProjectDirectories(await this.#storedList())).catch((error) =>
      logQuietly("warn", `Saving the project folders failed: ${errorText(error)}`),
    );
  }

  // Drops the folder and saves; the list changes only once the save succeeded. A failure passes
  // to the caller.
  remove(path: string): Promise<void> {
    return this.#write(async () => {
      const next = (await this.#storedList()).filter((folder) => folder !== path);
      await saveProjectDirectories(next);
      this.#show(next);
    });
  }

  async #storedList(): Promise<readonly string[]> {
    if (!this.#mirrorsStore) {
      const stored = await loadProjectDirectories();
      this.#mirrorsStore = true;
      this.#show(mergeFolderLists(stored, this.#folders));
    }
    return this.#folders;
  }

  #write(step: () => Promise<void>): Promise<void> {
    const run = this.#writes.then(step);
    // The next write goes ahead after a failed one; the failure reaches the caller through `run`.
    this.#writes = run.catch(() => {});
    return run;
  }

  #show(folders: readonly string[]): void {
    this.#folders = folders;
    this.#onChange(folders);
  }
}

// The settings dialog's "Add Folder": the picker for folders, several at once; each chosen path
// that is a folder is added, in order. Gives the text for the dialog's error line, or null. A
// failure of the picker or of a metadata call ends the loop; folders added before it stay. Paths
// that are not folders are skipped without a word. The dialog clears its error line first.
export async function addFoldersFromPicker(
  addProjectDirectory: (path: string) => void,
): Promise<string | null> {
  try {
    const picked = await pickFolders();
    if (picked === null) return null;
    for (const path of picked) {
      const info = await statPath(path);
      if (info.isDirectory) addProjectDirectory(path);
    }
    return null;
  } catch (error) {
    return errorText(error);
  }
}

// The settings dialog's remove button: gives the text for the dialog's error line, or null.
export async function removeFolder(
  removeProjectDirectory: (path: string) => Promise<void>,
  path: string,
): Promise<string | null> {
  try {
    await removeProjectDirectory(path);
    return null;
  } catch (error) {
    return REMOVE_FAILED_PREFIX + errorText(error);
  }
}
