// One run of the window program under WebDriver: the driver starts it for a new session, as the
// test user, with the case's own environment (its home and per-user folders, the display, the
// session bus, a PATH on which the only docker is the fake one, and the test variant's hooks).
//
// The driver starts whatever the capabilities name, with its own environment; so each run gets a
// small start script that writes its process id, sets the environment, drops to the test user
// and becomes the program (exec), which keeps the program's own path and so its folder.
import {
  existsSync,
  readFileSync,
  writeFileSync,
  mkdirSync,
  chmodSync,
  copyFileSync,
  symlinkSync,
  accessSync,
  constants,
} from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import type { CaseHome } from "./fixtures";
import { FAKE_DOCKER, SCREENSHOT_DIR } from "./paths";
import { stopPid, waitFor } from "./processes";
import { giveToTestUser, testUser } from "./testUser";
import type { World } from "./world";

export interface ProgramOptions {
  // The program's folder (kestrum, kestrum-helper, rules/); the suite's copy by default.
  programDir?: string;
  // Further variables: the test variant's hooks, a theme.
  env?: Record<string, string>;
  // Run the program as the suite's own user (root, when the suite is root).
  asSuiteUser?: boolean;
}

const WINDOW_SIZE = { width: 1100, height: 800 };

export class Program {
  readonly driver: WebDriver;
  readonly pid: number;
  readonly caseHome: CaseHome;
  readonly outputFile: string;

  private constructor(driver: WebDriver, pid: number, caseHome: CaseHome, outputFile: string) {
    this.driver = driver;
    this.pid = pid;
    this.caseHome = caseHome;
    this.outputFile = outputFile;
  }

  static async start(
    world: World,
    caseHome: CaseHome,
    options: ProgramOptions = {},
  ): Promise<Program> {
    const programDir = options.programDir ?? world.programDir;
    const runDir = path.join(caseHome.dir, "run");
    mkdirSync(runDir, { recursive: true });
    const pidFile = path.join(runDir, "pid");
    const outputFile = path.join(runDir, "program.out");
    writeFileSync(pidFile, "");
    writeFileSync(outputFile, "");
    const env = { ...programEnvironment(world, caseHome), ...options.env };
    const script = path.join(runDir, "start-program");
    writeFileSync(
      script,
      startScript(path.join(programDir, "kestrum"), env, pidFile, outputFile, !options.asSuiteUser),
    );
    chmodSync(script, 0o755);
    giveToTestUser(runDir);

    const capabilities = new Capabilities({
      "webkitgtk:browserOptions": { binary: script, args: ["--automation"] },
    });
    const driver = WebDriver.createSession(
      new Executor(new HttpClient(world.driverUrl)),
      capabilities,
    );
    try {
      await driver.getSession();
    } catch (error) {
      throw new Error(`no session with the program: ${String(error)}\n${tail(outputFile)}`);
    }
    const pid = Number(readFileSync(pidFile, "utf8").trim());
    const program = new Program(driver, pid, caseHome, outputFile);
    await driver
      .manage()
      .window()
      .setRect(WINDOW_SIZE)
      .catch(() => {});
    return program;
  }

  get running(): boolean {
    return isRunning(this.pid);
  }

  // The program's log records so far.
  log(): string {
    return existsSync(this.caseHome.logFile) ? readFileSync(this.caseHome.logFile, "utf8") : "";
  }

  // Ends the session as a person ends the program: its window closes. Waits until the process is
  // gone, and ends it by force only when it stays.
  async close(): Promise<void> {
    await this.driver.quit().catch(() => {});
    await waitFor("the program to end", () => !this.running, 15000).catch(() => stopPid(this.pid));
    this.keepDiagnostics();
  }

  // For an afterAll: whatever happened, nothing of this run stays.
  async stop(): Promise<void> {
    if (this.running) {
      await Promise.race([this.close(), sleep(20000)]);
      await stopPid(this.pid);
    }
    this.keepDiagnostics();
  }

  // What the program wrote and logged, kept beside the screenshots for a look after a failure
  // (build/e2e/logs/CASE.log; the case's own folder goes with the run).
  private keepDiagnostics(): void {
    const folder = path.join(SCREENSHOT_DIR, "logs");
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, `${path.basename(this.caseHome.dir)}.log`), this.diagnostics());
  }

  diagnostics(): string {
    return `--- program output ---\n${tail(this.outputFile)}\n--- program log ---\n${this.log().slice(-16000)}`;
  }
}

// Ended, or ended and not yet reaped by the driver that started it.
export function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
    return state !== "Z" && state !== "X";
  } catch {
    return false;
  }
}

function tail(file: string): string {
  return existsSync(file) ? readFileSync(file, "utf8").slice(-16000) : "";
}

// What the program runs by name (pkexec, for "Grant Access") and what the fake client's scripts run
// (cat; sleep and dirname in the one that holds its answer). The program's PATH is the case's bin,
// with the fake docker, and a folder of links to these alone: no folder of the machine's is on it,
// so a broken fake fails its case instead of reaching a real docker, and no real sudo is reachable
// to run one either.
const PROGRAM_TOOLS = ["pkexec", "cat", "sleep", "dirname"];

// The program's PATH for a case (the benchmark gives it to the bridge too): `bin` and `tools` of
// the case's folder, made by Program.start.
export function programSearchPath(caseHome: CaseHome): string {
  return `${path.join(caseHome.dir, "bin")}:${path.join(caseHome.dir, "tools")}`;
}

// Makes `folder`, once a case, with links to the tools, each as found on the suite's own PATH; a
// tool the machine lacks stays missing for the program too.
function linkTools(folder: string): void {
  if (existsSync(folder)) return;
  mkdirSync(folder, { recursive: true });
  const searched = (process.env.PATH ?? "").split(":").filter((dir) => path.isAbsolute(dir));
  for (const tool of PROGRAM_TOOLS) {
    const found = searched.map((dir) => path.join(dir, tool)).find(isExecutable);
    if (found) symlinkSync(found, path.join(folder, tool));
  }
}

function isExecutable(file: string): boolean {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function programEnvironment(world: World, caseHome: CaseHome): Record<string, string> {
  const bin = path.join(caseHome.dir, "bin");
  const dockerDir = path.join(caseHome.dir, "docker");
  mkdirSync(bin, { recursive: true });
  mkdirSync(dockerDir, { recursive: true });
  if (!existsSync(path.join(bin, "docker"))) {
    copyFileSync(FAKE_DOCKER, path.join(bin, "docker"));
    chmodSync(path.join(bin, "docker"), 0o755);
  }
  linkTools(path.join(caseHome.dir, "tools"));
  giveToTestUser(bin);
  giveToTestUser(dockerDir);
  return {
    HOME: caseHome.home,
    USER: testUser.suiteIsRoot ? "nobody" : (process.env.USER ?? ""),
    XDG_DATA_HOME: caseHome.dataDir,
    XDG_CONFIG_HOME: path.join(caseHome.home, ".config"),
    // Outside ~/.cache on purpose: what GTK, WebKit or Mesa keep must not change the sizes the
    // case measures below the home's cache folder.
    XDG_CACHE_HOME: path.join(caseHome.dir, "xdg-cache"),
    XDG_RUNTIME_DIR: path.join(caseHome.dir, "runtime"),
    DISPLAY: world.display,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    LANG: "C.UTF-8",
    DBUS_SESSION_BUS_ADDRESS: world.sessionBusAddress,
    PATH: programSearchPath(caseHome),
    FAKE_DOCKER_DIR: dockerDir,
    // Xvfb has no GPU: WebKit's painting threads then share Mesa's software GL with the
    // compositor, which now and then crashes in the driver (seen about once in twenty runs).
    // Painting on the CPU leaves GL to the compositor alone; what the page shows is the same.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1",
  };
}

const quote = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;

function startScript(
  program: string,
  env: Record<string, string>,
  pidFile: string,
  outputFile: string,
  dropPrivileges: boolean,
): string {
  const assignments = Object.entries(env).map(([name, value]) => `  ${name}=${quote(value)} \\`);
  const user =
    dropPrivileges && testUser.suiteIsRoot
      ? `setpriv --reuid=${testUser.uid} --regid=${testUser.gid} --clear-groups -- `
      : "";
  return [
    "#!/bin/sh",
    "# Started by WebKitWebDriver for one session (written by the end-to-end suite).",
    `echo $$ > ${quote(pidFile)}`,
    `exec >> ${quote(outputFile)} 2>&1`,
    `exec ${user}env -i WEBKIT_INSPECTOR_SERVER="$WEBKIT_INSPECTOR_SERVER" \\`,
    ...assignments,
    `  ${quote(program)} "$@"`,
    "",
  ].join("\n");
}
