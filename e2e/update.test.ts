// Updates from a local HTTPS server of the test's own, signed with a test key, each against a copy
// of the program's folder (the build is never replaced): a package whose signature does not hold
// leaves the installation as it was and the banner offering "Update" again; closing the window
// during a download leaves nothing of it behind; a good one is installed in place of the folder
// and the program starts again as the new version.
import {
  appendFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  statSync,
} from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { makeCaseHome, snapshot, writeStandardTree } from "./harness/fixtures";
import { button, Page } from "./harness/page";
import { READ_SEEN_TEXTS, RECORD_TEXTS } from "./harness/pageScript";
import { MAKE_RELEASE, REPO_ROOT } from "./harness/paths";
import { Child, run, stopPid, waitFor } from "./harness/processes";
import { isRunning, Program } from "./harness/program";
import { giveToTestUser } from "./harness/testUser";
import { copyProgramFolder } from "./harness/world";

const world = inject("world");
// A release newer than the program's own version, whatever package.json says it is.
const OWN_VERSION = (
  JSON.parse(readFileSync(path.join(REPO_ROOT, "package.json"), "utf8")) as { version: string }
).version;
const NEW_VERSION = `${Number(OWN_VERSION.split(".")[0]) + 1}.0.0`;
// The new version's rules file ends with this line: the installed folder tells which version it is.
const RELEASE_MARK = `# kestrum ${NEW_VERSION}, the end-to-end suite's release`;

let folder: string;
let server: Child | undefined;
let serverUrl: string;
let certificate: string;
let publicKey: string;
let program: Program | undefined;

beforeAll(async () => {
  folder = path.join(world.root, "update");
  mkdirSync(path.join(folder, "served"), { recursive: true });
  certificate = path.join(folder, "cert.pem");
  await run("openssl", [
    ...["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"],
    ...["-keyout", path.join(folder, "key.pem"), "-out", certificate, "-days", "2"],
    ...["-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
  ]);
  const secretKey = path.join(folder, "release.key");
  await run("minisign", ["-G", "-W", "-p", path.join(folder, "release.pub"), "-s", secretKey]);
  publicKey = readFileSync(path.join(folder, "release.pub")).toString("base64");

  server = new Child(
    "update server",
    "/usr/bin/python3",
    [
      path.join(REPO_ROOT, "native/tests/update/https_test_server.py"),
      path.join(folder, "served"),
      certificate,
      path.join(folder, "key.pem"),
    ],
    { keepStdin: true },
  );
  const [port] = await server.waitForOutput(/^\d+$/m);
  serverUrl = `https://127.0.0.1:${port}`;

  // The new version: the program's folder with the marked rules file, released three times (a
  // good release, one whose package was changed after signing, and one whose package the server
  // sends only half of before it goes silent).
  const newBin = copyProgramFolder(path.join(folder, "new-version"));
  appendFileSync(path.join(newBin, "rules", "cache_rules.yaml"), `${RELEASE_MARK}\n`);
  const packagesBelow = { good: "good", bad: "bad", stalled: "stall/stalled" };
  for (const [name, below] of Object.entries(packagesBelow)) {
    await run(MAKE_RELEASE, [
      ...["--bin", newBin, "--out", path.join(folder, "served", name), "--version", NEW_VERSION],
      ...["--secret-key", secretKey, "--public-key", publicKey],
      ...["--base-url", `${serverUrl}/${below}`],
    ]);
  }
  const badPackage = readdirSync(path.join(folder, "served", "bad")).find((file) =>
    file.endsWith(".tar.gz"),
  )!;
  appendFileSync(path.join(folder, "served", "bad", badPackage), "\0");
});

afterAll(async () => {
  await program?.stop();
  await server?.stop();
});

// A case's installation: a copy of the program's folder in a folder of its own, both the test
// user's (the updater replaces the whole folder).
async function startInstalled(caseName: string, release: string) {
  const caseHome = makeCaseHome(path.join(world.root, "cases", caseName));
  writeStandardTree(caseHome);
  const installed = copyProgramFolder(path.join(caseHome.dir, "installed", "kestrum"));
  giveToTestUser(path.join(caseHome.dir, "installed"));
  program = await Program.start(world, caseHome, {
    programDir: installed,
    env: {
      KESTRUM_UPDATE_SERVER: `${serverUrl}/${release}`,
      KESTRUM_UPDATE_CA_FILE: certificate,
      KESTRUM_UPDATE_PUBLIC_KEY: publicKey,
      KESTRUM_TEST_PAGE_SCRIPT: RECORD_TEXTS,
    },
  });
  const page = new Page(program.driver);
  await page.waitForText(`Kestrum ${NEW_VERSION} is available.`);
  expect(await page.isEnabled(button("Update"))).toBe(true);
  return { caseHome, installed, page };
}

describe("update", () => {
  it("a package whose signature does not hold: the banner offers Update again, nothing changed", async () => {
    const { installed, page } = await startInstalled("update-bad", "bad");
    await page.screenshot("update-banner");
    const before = snapshot(path.dirname(installed));
    await page.click(button("Update"));
    await page.waitForText("Downloading...");
    await page.waitForNoText("Downloading...", 60000);
    expect(await page.isEnabled(button("Update"))).toBe(true);
    expect(await page.text()).toContain(`Kestrum ${NEW_VERSION} is available.`);
    // The installation as it was, and no download left beside it.
    expect(snapshot(path.dirname(installed))).toEqual(before);
    expect(program!.log()).toMatch(/signature/i);

    // The cross puts the banner away for the rest of the run.
    await page.click(button("Dismiss"));
    await page.waitForNoText(`Kestrum ${NEW_VERSION} is available.`);
    await program!.close();
  });

  it("closing the window during the download leaves nothing of the update behind", async () => {
    const { installed, page } = await startInstalled("update-closed", "stalled");
    const before = snapshot(path.dirname(installed));
    await page.click(button("Update"));
    await page.waitForText("Downloading...");
    // The partial download lies in its own folder beside the program's.
    await waitFor(
      "the download to begin",
      () => readdirSync(path.dirname(installed)).length === 2,
      30000,
    );
    await program!.close();
    expect(readdirSync(path.dirname(installed))).toEqual(["kestrum"]);
    expect(snapshot(path.dirname(installed))).toEqual(before);
  });

  it("a good package is installed in place of the folder, and the program starts again as it", async () => {
    const { installed, page } = await startInstalled("update-good", "good");
    const pid = program!.pid;
    const oldProgram = statSync(path.join(installed, "kestrum")).ino;
    await page.click(button("Update"));
    // The page may be gone with the old process before a look at it: the text was noted as shown.
    await waitFor(
      "the program to start again",
      () => (program!.log().match(/Kestrum \S+ starting/g) ?? []).length >= 2,
      60000,
    );
    const seen = await page.driver.executeScript<string[]>(READ_SEEN_TEXTS).catch(() => null);
    if (seen) expect(seen.some((text) => text.includes("Downloading..."))).toBe(true);

    expect(readFileSync(path.join(installed, "rules", "cache_rules.yaml"), "utf8")).toContain(
      RELEASE_MARK,
    );
    expect(program!.log()).toContain(`restarting as ${path.join(installed, "kestrum")}`);
    // The same process runs the installed folder's new program (the old file is gone).
    expect(isRunning(pid)).toBe(true);
    const running = statSync(`/proc/${pid}/exe`).ino;
    expect(running).toBe(statSync(path.join(installed, "kestrum")).ino);
    expect(running).not.toBe(oldProgram);
    expect(readdirSync(path.dirname(installed))).toEqual(["kestrum"]);
    expect(existsSync(path.join(installed, "kestrum-helper"))).toBe(true);
    // Its session ended with the old process: end the new one here.
    await stopPid(pid);
  });
});
