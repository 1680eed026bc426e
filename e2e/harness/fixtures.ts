// The folders a case gives the program: a home of its own with real projects and caches, written
// by the test with known sizes, and a snapshot of every byte of it to show what a clean left.
import { createHash } from "node:crypto";
import {
  chmodSync,
  chownSync,
  copyFileSync,
  existsSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { FAKE_DOCKER } from "./paths";
import { giveToTestUser, testUser } from "./testUser";

// Files below a root: relative path -> size in bytes (filled with bytes derived from the path, so
// every file differs) or the file's text.
export type TreeLayout = Record<string, number | string>;

export function writeTree(root: string, layout: TreeLayout): void {
  for (const [relative, content] of Object.entries(layout)) {
    const file = path.join(root, relative);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, typeof content === "string" ? content : patternBytes(relative, content));
  }
}

function patternBytes(seed: string, size: number): Buffer {
  const block = createHash("sha256").update(seed).digest();
  const bytes = Buffer.alloc(size);
  for (let offset = 0; offset < size; offset += block.length) block.copy(bytes, offset);
  return bytes;
}

// The bytes a layout puts below `prefix` (a relative folder of the layout).
export function layoutSize(layout: TreeLayout, prefix: string): number {
  let total = 0;
  for (const [relative, content] of Object.entries(layout)) {
    if (relative.startsWith(prefix + "/")) {
      total += typeof content === "string" ? Buffer.byteLength(content) : content;
    }
  }
  return total;
}

// What a tree holds, entry by entry: folders, links with their targets, files with their mode and
// the SHA-256 of their bytes. Folders the suite cannot read are listed as such.
export type Snapshot = Map<string, string>;

export function snapshot(root: string): Snapshot {
  const entries: Snapshot = new Map();
  const visit = (relative: string) => {
    const full = path.join(root, relative);
    const stat = lstatSync(full);
    const mode = (stat.mode & 0o7777).toString(8);
    if (stat.isSymbolicLink()) {
      entries.set(relative, `link ${readlinkSync(full)}`);
    } else if (stat.isDirectory()) {
      entries.set(relative, `folder ${mode}`);
      for (const name of readdirSync(full).sort()) visit(path.join(relative, name));
    } else {
      const digest = createHash("sha256").update(readFileSync(full)).digest("hex");
      entries.set(relative, `file ${mode} ${digest}`);
    }
  };
  visit(".");
  return entries;
}

// The snapshot less every entry at or below the given folders (relative to the snapshot's root).
export function without(before: Snapshot, removed: readonly string[]): Snapshot {
  const gone = (relative: string) =>
    removed.some((folder) => relative === folder || relative.startsWith(folder + "/"));
  return new Map([...before].filter(([relative]) => !gone(relative)));
}

// A case's home: the program's HOME, with the usual per-user folders, all the test user's.
export interface CaseHome {
  dir: string; // the case's folder: home/ and what else the case keeps beside it
  home: string;
  projects: string;
  dataDir: string; // XDG_DATA_HOME
  settingsFile: string;
  logFile: string;
}

export function makeCaseHome(dir: string): CaseHome {
  const home = path.join(dir, "home");
  const dataDir = path.join(home, ".local", "share");
  for (const folder of [home, dataDir, path.join(home, ".config"), path.join(dir, "xdg-cache")]) {
    mkdirSync(folder, { recursive: true });
  }
  const runtime = path.join(dir, "runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const appFolder = path.join(dataDir, "com.quarn.kestrum");
  return {
    dir,
    home,
    projects: path.join(home, "projects"),
    dataDir,
    settingsFile: path.join(appFolder, "settings.json"),
    logFile: path.join(appFolder, "logs", "kestrum.log"),
  };
}

// The tree most cases scan, relative to the home folder. Sizes are chosen so that every location
// shows a size of its own; only target passes the 10 MB filter.
export const STANDARD_TREE: TreeLayout = {
  "projects/web-app/package.json": '{ "name": "web-app" }\n',
  "projects/web-app/src/index.js": "console.log('web-app');\n",
  "projects/web-app/node_modules/left-pad/index.js": 180_000,
  "projects/web-app/node_modules/react/index.js": 2_400_000,
  "projects/web-app/node_modules/.bin/react": "#!/bin/sh\n",
  "projects/api-server/Cargo.toml": '[package]\nname = "api-server"\n',
  "projects/api-server/src/main.rs": "fn main() {}\n",
  "projects/api-server/target/debug/api-server": 9_500_000,
  "projects/api-server/target/debug/deps/libserde.rlib": 3_700_000,
  "projects/ml-tool/pyproject.toml": '[project]\nname = "ml-tool"\n',
  "projects/ml-tool/train.py": "print('train')\n",
  "projects/ml-tool/.venv/lib/python3.11/site-packages/numpy/core.so": 5_300_000,
  "projects/ml-tool/.venv/pyvenv.cfg": "home = /usr/bin\n",
  "projects/locked-app/package.json": '{ "name": "locked-app" }\n',
  "projects/locked-app/node_modules/ok/index.js": 64_000,
  "projects/locked-app/node_modules/sealed/lib.js": 72_000,
  ".cache/pip/http/wheel-1.whl": 1_100_000,
  ".cache/pip/http/wheel-2.whl": 600_000,
  ".cache/yarn/v6/npm-lodash.tgz": 820_000,
  ".cache/thumbnails/normal/a1.png": 45_000,
  ".cache/some-editor/state.db": 330_000,
  ".cache/some-editor/recent.json": "[]\n",
  ".npm/_cacache/content-v2/sha512/aa/bb": 1_450_000,
  "documents/notes.txt": "keep me\n",
  "documents/report.pdf": 250_000,
};

// The folder of the standard tree that the program's user may not empty: its entries belong to
// root (or, when the suite is not root, the folder is read-only to its owner).
export const SEALED_FOLDER = "projects/locked-app/node_modules/sealed";

export function writeStandardTree(caseHome: CaseHome): void {
  writeTree(caseHome.home, STANDARD_TREE);
  giveToTestUser(caseHome.dir);
  if (testUser.suiteIsRoot) {
    restoreSealedFolder(caseHome);
  } else {
    chmodSync(path.join(caseHome.home, SEALED_FOLDER), 0o555);
  }
}

// The sealed folder belongs to root again (after a change of owners below the home).
function restoreSealedFolder(caseHome: CaseHome): void {
  const sealed = path.join(caseHome.home, SEALED_FOLDER);
  if (!existsSync(sealed)) return;
  chownSync(sealed, 0, 0);
  chownSync(path.join(sealed, "lib.js"), 0, 0);
}

// The settings store as the program writes it, holding these project folders: a case that does not
// test the settings dialog starts with its folders in place.
export function writeStoredFolders(caseHome: CaseHome, folders: readonly string[]): void {
  mkdirSync(path.dirname(caseHome.settingsFile), { recursive: true });
  writeFileSync(caseHome.settingsFile, JSON.stringify({ projectDirectories: folders }, null, 2));
  giveToTestUser(caseHome.home);
  if (testUser.suiteIsRoot) restoreSealedFolder(caseHome);
}

// The fake container client's answers (native/tests/data/fake-docker): a running engine with
// 2 GB of unused images, 1.5 kB of build cache and 15 B of dangling images; every prune reports
// what it freed.
export const DOCKER_ANSWERS: TreeLayout = {
  "version.out": "Docker version 28.2.2\n",
  "info.out": '{"ID":"e2e"}\n',
  "system-df.out":
    '{"Type":"Images","Reclaimable":"2GB (50%)"}\n' +
    '{"Type":"Containers","Reclaimable":"0B"}\n' +
    '{"Type":"Build Cache","Reclaimable":"1.5kB"}\n' +
    '{"Type":"Local Volumes","Reclaimable":"0B"}\n',
  "dangling.out": "10B\n5B\n",
  "prune-images.out": "Total reclaimed space: 15B\n",
  "prune-builder.out": "Total reclaimed space: 1.5kB\n",
  "prune-containers.out": "Total reclaimed space: 0B\n",
  "prune-all-images.out": "Total reclaimed space: 2GB\n",
  "prune-volumes.out": "Total reclaimed space: 0B\n",
};

// The folder the fake client answers from and logs its calls to ("calls", one "docker ARGS" line
// per call); Program.start gives it to the program as FAKE_DOCKER_DIR.
function dockerDir(caseHome: CaseHome): string {
  return path.join(caseHome.dir, "docker");
}

export function writeDockerAnswers(caseHome: CaseHome, answers: TreeLayout = DOCKER_ANSWERS): void {
  writeTree(dockerDir(caseHome), answers);
  giveToTestUser(dockerDir(caseHome));
}

export function dockerCalls(caseHome: CaseHome): string[] {
  const calls = path.join(dockerDir(caseHome), "calls");
  try {
    return readFileSync(calls, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// Makes the fake client hold its disk-usage query (asked during a scan) until `releaseDocker`: a
// scan then stays in its progress view for as long as a case looks at it.
export function holdDocker(caseHome: CaseHome): void {
  const bin = path.join(caseHome.dir, "bin");
  mkdirSync(bin, { recursive: true });
  copyFileSync(FAKE_DOCKER, path.join(bin, "fake-docker"));
  writeFileSync(
    path.join(bin, "docker"),
    `#!/bin/sh
# The fake client, holding "system df" until the test leaves the file "released" beside its calls.
if [ "$1" = system ]; then
  while [ ! -e "$FAKE_DOCKER_DIR/released" ]; do sleep 0.05; done
fi
exec "$(dirname "$0")/fake-docker" "$@"
`,
  );
  for (const program of ["docker", "fake-docker"]) chmodSync(path.join(bin, program), 0o755);
  giveToTestUser(bin);
}

export function releaseDocker(caseHome: CaseHome): void {
  writeFileSync(path.join(dockerDir(caseHome), "released"), "");
}
