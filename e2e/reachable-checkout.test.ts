// Run by root, e2e/run and e2e/bench/run go on from a bind mount of the checkout
// (e2e/tools/reachable-checkout.sh), so that the test user, who runs the program and its servers
// from the checkout's files, reaches them wherever the checkout lies. Here a checkout of that
// script lies below a folder that only root may enter, itself below /mnt, which the mount covers
// with a file system of its own.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, inject, it } from "vitest";
import { inPrivateNamespace } from "./harness/buses";
import { TOOLS_DIR } from "./harness/paths";
import { asTestUser } from "./harness/testUser";

const world = inject("world");

// Runs a shell script as root in a mount namespace of its own, from `folder`; gives its output.
function inMountNamespace(folder: string, script: string): string {
  return execFileSync("unshare", ["--mount", "--propagation", "private", "bash", "-euc", script], {
    cwd: folder,
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
  });
}

// Only as root in e2e/run's namespace does a run bind the checkout, and may this case mount.
describe.skipIf(!inPrivateNamespace())(
  "a checkout below a folder the test user cannot enter",
  () => {
    it("is read by the test user through the run's bind mount, and written through it", () => {
      const closed = mkdtempSync(path.join(world.root, "closed-"));
      expect(statSync(closed).mode & 0o777).toBe(0o700);
      const checkout = path.join(closed, "checkout");
      mkdirSync(path.join(checkout, "e2e", "tools"), { recursive: true });
      copyFileSync(
        path.join(TOOLS_DIR, "reachable-checkout.sh"),
        path.join(checkout, "e2e", "tools", "reachable-checkout.sh"),
      );
      writeFileSync(path.join(checkout, "e2e", "tools", "tool"), "reached\n");
      // By its absolute path, as the harness starts the tools.
      const readTool = [...asTestUser("cat", [])].flat().join(" ") + ' "$PWD/e2e/tools/tool"';

      expect(() => inMountNamespace(checkout, readTool)).toThrow(/Permission denied/);
      const reached = inMountNamespace(
        checkout,
        `. e2e/tools/reachable-checkout.sh; go_to_reachable_checkout; ${readTool}; touch written`,
      );
      expect(reached).toBe("reached\n");
      expect(existsSync(path.join(checkout, "written"))).toBe(true);
    });
  },
);
