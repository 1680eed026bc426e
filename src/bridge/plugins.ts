// The program's plugin operations that the page uses, as typed calls (the operation names and
// their arguments are listed in protocol.ts). Every call rejects with the operation's error text.
import type { DownloadEvent, FileInfo, LogLevel, UpdateInfo } from "./protocol";
import { Channel, invoke } from "./transport";

// The page's settings file in the program's data folder.
export const SETTINGS_STORE = "settings.json";

// An open key-value store. Open it anew for every read and every save; the page never closes it.
export class Store {
  readonly rid: number;

  private constructor(rid: number) {
    this.rid = rid;
  }

  static async open(path: string): Promise<Store> {
    return new Store(await invoke<number>("plugin:store|load", { path }));
  }

  // The key's value, or undefined when the store has no such key.
  async get(key: string): Promise<unknown> {
    const answer = await invoke<{ exists: boolean; value: unknown }>("plugin:store|get", {
      rid: this.rid,
      key,
    });
    return answer.exists ? answer.value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke<null>("plugin:store|set", { rid: this.rid, key, value });
  }

  // Writes the store's file now.
  async save(): Promise<void> {
    await invoke<null>("plugin:store|save", { rid: this.rid });
  }
}

// The folder picker, several folders at once: the chosen paths, or null when cancelled.
export function pickFolders(): Promise<string[] | null> {
  return invoke<string[] | null>("plugin:dialog|open", { directory: true, multiple: true });
}

export function statPath(path: string): Promise<FileInfo> {
  return invoke<FileInfo>("plugin:fs|stat", { path });
}

export async function writeClipboardText(text: string): Promise<void> {
  await invoke<null>("plugin:clipboard|write_text", { text });
}

// Shows the path in the system's file manager.
export async function revealItem(path: string): Promise<void> {
  await invoke<null>("plugin:opener|reveal_item", { paths: [path] });
}

// A newer version with the handle to install it, or null when there is none.
export function checkUpdate(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check");
}

// The download's progress is not shown: the channel's handler is never set, so its messages are
// dropped.
export async function downloadAndInstall(update: UpdateInfo): Promise<void> {
  await invoke<null>("plugin:updater|download_and_install", {
    rid: update.rid,
    onEvent: new Channel<DownloadEvent>(),
  });
}

// Replaces the running program; on success the call never answers.
export async function restartApp(): Promise<void> {
  await invoke<null>("plugin:process|restart");
}

// A record of the page's own in the program's log.
async function writeLog(level: LogLevel, message: string): Promise<void> {
  await invoke<null>("plugin:log|write", { level, message });
}

// For failures that the page shows no one: the log is the only trace of them, and a log that
// cannot be written has nowhere left to report to.
export function logQuietly(level: LogLevel, message: string): void {
  writeLog(level, message).catch(() => {});
}
