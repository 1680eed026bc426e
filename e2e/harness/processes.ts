// The suite's child processes. Each starts in a process group of its own, so that stopping it ends
// whatever it started too (a driver's browser, a bus's services); `stop` is safe to call twice and
// on a process that has already ended, so every group of cases can stop everything in its
// `afterAll`, also after a failure.
import { spawn, type ChildProcess, type StdioOptions } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

const KEPT_OUTPUT = 64 * 1024;

export interface StartOptions {
  env?: NodeJS.ProcessEnv;
  cwd?: string;
  // Standard input stays open as a pipe (some servers end when it closes).
  keepStdin?: boolean;
  // More descriptors after the three standard ones, as pipes (Xvfb's -displayfd).
  extraPipes?: number;
}

export class Child {
  readonly name: string;
  readonly process: ChildProcess;
  readonly ended: Promise<number | null>;
  #output = "";
  #exitCode: number | null | undefined = undefined;
  #listeners = new Set<() => void>();

  constructor(name: string, command: string, args: readonly string[], options: StartOptions = {}) {
    this.name = name;
    const stdio: StdioOptions = [options.keepStdin ? "pipe" : "ignore", "pipe", "pipe"];
    for (let i = 0; i < (options.extraPipes ?? 0); i++) stdio.push("pipe");
    this.process = spawn(command, args, {
      env: options.env ?? process.env,
      cwd: options.cwd,
      stdio,
      detached: true,
    });
    for (const stream of [this.process.stdout, this.process.stderr]) {
      stream?.setEncoding("utf8");
      stream?.on("data", (text: string) => {
        this.#output = (this.#output + text).slice(-KEPT_OUTPUT);
        for (const listener of this.#listeners) listener();
      });
    }
    this.ended = new Promise((resolve) => {
      this.process.on("error", (error) => {
        this.#output += `\n${this.name} could not start: ${error.message}`;
        this.#exitCode = null;
        resolve(null);
        for (const listener of this.#listeners) listener();
      });
      this.process.on("exit", (code, signal) => {
        this.#exitCode = code ?? (signal ? null : code);
        resolve(this.#exitCode);
        for (const listener of this.#listeners) listener();
      });
    });
  }

  get pid(): number | undefined {
    return this.process.pid;
  }

  get running(): boolean {
    return this.#exitCode === undefined;
  }

  // What the process wrote to standard output and standard error (the last 64 KiB).
  get output(): string {
    return this.#output;
  }

  // Waits until the output matches `pattern`; fails when the process ends first or time runs out.
  async waitForOutput(pattern: RegExp, timeoutMs = 20000): Promise<RegExpMatchArray> {
    return new Promise((resolve, reject) => {
      const check = () => {
        const match = this.#output.match(pattern);
        if (match) return finish(() => resolve(match));
        if (!this.running) {
          return finish(() =>
            reject(new Error(`${this.name} ended before printing ${pattern}:\n${this.#output}`)),
          );
        }
      };
      const timer = setTimeout(
        () =>
          finish(() =>
            reject(new Error(`${this.name} did not print ${pattern} in time:\n${this.#output}`)),
          ),
        timeoutMs,
      );
      const finish = (settle: () => void) => {
        clearTimeout(timer);
        this.#listeners.delete(check);
        settle();
      };
      this.#listeners.add(check);
      check();
    });
  }

  // Ends the process group: SIGTERM, then SIGKILL after `graceMs`.
  async stop(graceMs = 5000): Promise<void> {
    if (this.pid === undefined) return;
    killGroup(this.pid, "SIGTERM");
    const ended = await Promise.race([this.ended.then(() => true), sleep(graceMs, false)]);
    // The group may hold more than the leader: end the rest as well.
    killGroup(this.pid, "SIGKILL");
    if (!ended) await this.ended;
  }
}

function killGroup(pid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(-pid, signal);
  } catch {
    // The group is gone already.
  }
}

// Ends one process that the suite did not start itself (a program started by the driver).
export async function stopPid(pid: number, graceMs = 5000): Promise<void> {
  const alive = () => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  if (!alive()) return;
  process.kill(pid, "SIGTERM");
  const deadline = Date.now() + graceMs;
  while (alive() && Date.now() < deadline) await sleep(50);
  if (alive()) process.kill(pid, "SIGKILL");
}

// Polls `probe` until it gives a value other than undefined or false.
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 20000,
  intervalMs = 50,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// Runs a command to its end and gives its output; fails on a non-zero status.
export async function run(
  command: string,
  args: readonly string[],
  options: StartOptions & { input?: string } = {},
): Promise<string> {
  const child = new Child(command, command, args, {
    ...options,
    keepStdin: options.input !== undefined,
  });
  if (options.input !== undefined) child.process.stdin?.end(options.input);
  const code = await child.ended;
  if (code !== 0) {
    throw new Error(`${command} ${args.join(" ")} failed (status ${code}):\n${child.output}`);
  }
  return child.output;
}
