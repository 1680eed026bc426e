// The container client the program reaches is the case's fake one, or none: a fake that cannot
// run (not executable, its interpreter missing, or gone) leaves the scan without the client's rows,
// the program's log saying that no client is there, and the fake unasked. On a machine with a real
// `docker`, a search of PATH that went on past the case's folders would reach that one instead
// (execution goes on to the next folder when a file cannot be run), and the probe would log what
// it answered ("Unavailable" without an engine running).
import { chmodSync, copyFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import {
  dockerCalls,
  makeCaseHome,
  writeDockerAnswers,
  writeTree,
  type CaseHome,
} from "./harness/fixtures";
import { button, Page, waitForList } from "./harness/page";
import { FAKE_DOCKER } from "./harness/paths";
import { waitFor } from "./harness/processes";
import { Program } from "./harness/program";
import { giveToTestUser } from "./harness/testUser";
import { copyProgramFolder } from "./harness/world";

const world = inject("world");

// The client's options and one folder of the home's, so that every scan shows a list.
const RULES = `version: 2
managed_caches:
  name: Managed
  rules:
    - name: Docker
      strategy: docker
      risk: MEDIUM
      description: Unused images and build cache
user_caches:
  name: User
  rules:
    - path: ~/tool-cache
      name: Tool cache
      risk: LOW
      description: A tool's cache
      platforms: [linux]
`;
const NOT_AVAILABLE = "Docker probe: CLI not available";
const AVAILABLE = "Docker probe: Available";

let caseHome: CaseHome;
let program: Program | undefined;
let page: Page;

const fakeClient = () => path.join(caseHome.dir, "bin", "docker");

// The case's fake client as each row leaves it before a scan, and what the scan shows and logs.
const CLIENTS: { what: string; put: () => void; rows: string[]; probe: string }[] = [
  {
    what: "the working fake",
    put: () => {
      copyFileSync(FAKE_DOCKER, fakeClient());
      chmodSync(fakeClient(), 0o755);
    },
    rows: [
      "Docker: All unused images",
      "tool-cache",
      "Docker: Build cache",
      "Docker: Dangling images",
    ],
    probe: AVAILABLE,
  },
  {
    what: "a fake that may not be run",
    put: () => chmodSync(fakeClient(), 0o644),
    rows: ["tool-cache"],
    probe: NOT_AVAILABLE,
  },
  {
    what: "a fake whose interpreter is missing",
    put: () => {
      writeFileSync(fakeClient(), "#!/nonexistent/sh\n");
      chmodSync(fakeClient(), 0o755);
    },
    rows: ["tool-cache"],
    probe: NOT_AVAILABLE,
  },
  {
    what: "no fake at all",
    put: () => rmSync(fakeClient(), { force: true }),
    rows: ["tool-cache"],
    probe: NOT_AVAILABLE,
  },
];

async function topLevelRows(): Promise<string[]> {
  return (await page.rows())
    .filter((row) => row.kind === "item" && row.depth === 0)
    .map((row) => (row.path === null ? row.name : path.relative(caseHome.home, row.path)));
}

beforeAll(async () => {
  caseHome = makeCaseHome(path.join(world.root, "cases", "container-client"));
  writeTree(caseHome.home, { "tool-cache/blob.bin": 100_000 });
  writeDockerAnswers(caseHome);
  mkdirSync(path.dirname(fakeClient()), { recursive: true });
  giveToTestUser(caseHome.dir);
  const programDir = copyProgramFolder(path.join(caseHome.dir, "program"));
  writeFileSync(path.join(programDir, "rules", "cache_rules.yaml"), RULES);
  program = await Program.start(world, caseHome, { programDir });
  page = new Page(program.driver);
  await page.waitForText('Click "Scan" to find cache files');
});

afterAll(async () => {
  await program?.stop();
});

describe("the container client on the program's PATH", () => {
  it.each(CLIENTS)("with $what, a scan shows what it reached", async ({ put, rows, probe }) => {
    put();
    const logBefore = program!.log().length;
    const callsBefore = dockerCalls(caseHome).length;
    await page.click(button("Scan"));
    await waitForList(topLevelRows, rows);
    const logged = await waitFor(
      "the scan's record of the client",
      () =>
        program!
          .log()
          .slice(logBefore)
          .match(/Docker probe: [^\n]*/)?.[0],
    );
    expect(logged).toBe(probe);
    // The fake was asked only when it could answer.
    expect(dockerCalls(caseHome).length > callsBefore).toBe(probe === AVAILABLE);
  });
});
