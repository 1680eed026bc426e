// kestrum-bridge as the benchmark drives it: the native commands over standard input and output,
// run as the test user with the same environment as the window program, so that both scan the
// same tree with the same home and the same rules.
import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, openSync, readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { asTestUser } from "../harness/testUser";

interface Answer {
  id: number;
  ok?: unknown;
  error?: unknown;
}

export class Bridge {
  readonly #child: ChildProcess;
  readonly #waiting = new Map<number, (answer: Answer) => void>();
  readonly #ended: Promise<void>;
  #lastId = 0;
  #lastChannel = 0;
  #errors = "";
  // Channel messages seen since the last request.
  messages = 0;

  private constructor(program: string, env: Record<string, string>) {
    const assignments = Object.entries(env).map(([name, value]) => `${name}=${value}`);
    const [command, args] = asTestUser("env", ["-i", ...assignments, program]);
    this.#child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"], detached: true });
    this.#child.stderr?.setEncoding("utf8");
    this.#child.stderr?.on("data", (text: string) => {
      this.#errors = (this.#errors + text).slice(-8192);
    });
    const lines = createInterface({ input: this.#child.stdout!, crlfDelay: Infinity });
    lines.on("line", (line) => this.#receive(line));
    this.#ended = new Promise((resolve) => this.#child.on("exit", () => resolve()));
    void this.#ended.then(() => {
      for (const settle of this.#waiting.values()) {
        settle({ id: 0, error: `kestrum-bridge ended:\n${this.#errors}` });
      }
      this.#waiting.clear();
    });
  }

  static start(program: string, env: Record<string, string>): Bridge {
    return new Bridge(program, env);
  }

  #receive(line: string): void {
    // Channel messages carry "channel" first; only answers are read whole.
    if (line.startsWith('{"channel"')) {
      this.messages += 1;
      return;
    }
    const answer = JSON.parse(line) as Answer;
    const settle = this.#waiting.get(answer.id);
    this.#waiting.delete(answer.id);
    settle?.(answer);
  }

  // Sends one command and gives its answer's value; a command's error text fails it.
  async request<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    const id = ++this.#lastId;
    const answer = await new Promise<Answer>((resolve) => {
      this.#waiting.set(id, resolve);
      this.#child.stdin!.write(JSON.stringify({ id, cmd, args }) + "\n");
    });
    if ("error" in answer) throw new Error(`${cmd}: ${String(answer.error)}`);
    return answer.ok as T;
  }

  // One scan as the page runs it (the allow-list reset first, then the scan with a progress
  // channel, the page's depth and no exclusions); gives the milliseconds from the first request
  // to the scan's answer, read whole, and the number of locations.
  async timedScan(projectPaths: readonly string[]): Promise<{ ms: number; locations: number }> {
    this.messages = 0;
    const start = performance.now();
    await this.request("reset_allowed_paths");
    const result = await this.request<{ locations: unknown[] }>("scan", {
      onEvent: { channel: ++this.#lastChannel },
      projectPaths,
      maxDepth: 5,
      excludePatterns: [],
    });
    return { ms: performance.now() - start, locations: result.locations.length };
  }

  // A whole run of a fresh kestrum-bridge: its start, the rules read, the allow-list reset and one
  // scan, its output to /dev/null, or to `outputFile` for a run whose answer is to be checked
  // (answeredLocations). Gives the milliseconds from the start to its end; a run that does not end
  // well fails.
  static async timedRun(
    program: string,
    env: Record<string, string>,
    projectPaths: readonly string[],
    outputFile: string | null = null,
  ): Promise<number> {
    const requests = [
      { id: 1, cmd: "init_rules", args: {} },
      { id: 2, cmd: "reset_allowed_paths", args: {} },
      {
        id: 3,
        cmd: "scan",
        args: { onEvent: { channel: 1 }, projectPaths, maxDepth: 5, excludePatterns: [] },
      },
    ];
    const input = requests.map((request) => JSON.stringify(request) + "\n").join("");
    const assignments = Object.entries(env).map(([name, value]) => `${name}=${value}`);
    const [command, args] = asTestUser("env", ["-i", ...assignments, program]);
    const output = outputFile === null ? "ignore" : openSync(outputFile, "w");
    const start = performance.now();
    const child = spawn(command, args, { stdio: ["pipe", output, "ignore"] });
    if (typeof output === "number") closeSync(output);
    const ended = new Promise<number | null>((resolve, reject) => {
      child.on("error", reject);
      child.on("exit", (code) => resolve(code));
    });
    child.stdin?.end(input);
    const code = await ended;
    const ms = performance.now() - start;
    if (code !== 0) throw new Error(`kestrum-bridge ended with status ${String(code)}`);
    return ms;
  }

  // The number of locations in the scan's answer of a run's output file (timedRun), or the
  // reason why there is none.
  static answeredLocations(outputFile: string): number {
    const lines = readFileSync(outputFile, "utf8").trimEnd().split("\n");
    const answer = JSON.parse(lines[lines.length - 1]) as Answer;
    const locations = (answer.ok as { locations?: unknown[] } | null)?.locations;
    if (answer.id !== 3 || !Array.isArray(locations)) {
      throw new Error(
        `kestrum-bridge gave no scan answer: ${lines[lines.length - 1].slice(0, 500)}`,
      );
    }
    return locations.length;
  }

  // The peak resident memory of this bridge so far (VmHWM), in KiB: what the engine holds when
  // nothing but the commands runs.
  peakKib(): number {
    const pid = this.#child.pid;
    if (pid === undefined) return 0;
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0);
  }

  async close(): Promise<void> {
    this.#child.stdin?.end();
    const ended = await Promise.race([
      this.#ended.then(() => true),
      new Promise<boolean>((resolve) => setTimeout(() => resolve(false), 5000)),
    ]);
    if (!ended && this.#child.pid !== undefined) {
      try {
        process.kill(-this.#child.pid, "SIGKILL");
      } catch {
        // Gone already.
      }
      await this.#ended;
    }
  }
}
