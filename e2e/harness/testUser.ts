// Who the program runs as. Run by root, the suite gives the program (and its buses) to the user
// nobody (65534, no groups) through setpriv, so that permission failures are real; run by anyone
// else, the program runs as that user.
import { lchownSync, lstatSync, readdirSync } from "node:fs";

const NOBODY = 65534;
const isRoot = process.getuid?.() === 0;

export const testUser = {
  uid: isRoot ? NOBODY : (process.getuid?.() ?? NOBODY),
  gid: isRoot ? NOBODY : (process.getgid?.() ?? NOBODY),
  // Whether the suite itself is root: it then owns what the test user may not touch.
  suiteIsRoot: isRoot,
};

// The command line prefix that runs a program as the test user.
export function asTestUser(command: string, args: readonly string[]): [string, string[]] {
  if (!isRoot) return [command, [...args]];
  return [
    "setpriv",
    [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, "--clear-groups", "--", command, ...args],
  ];
}

// Gives a folder and everything below it to the test user (links themselves, never their targets).
// Names are taken as bytes: a name that is not UTF-8 would not survive as a string.
export function giveToTestUser(root: string): void {
  if (!isRoot) return;
  const visit = (target: Buffer) => {
    const stat = lstatSync(target);
    lchownSync(target, testUser.uid, testUser.gid);
    if (stat.isDirectory()) {
      for (const name of readdirSync(target, { encoding: "buffer" })) {
        visit(Buffer.concat([target, SLASH, name]));
      }
    }
  };
  visit(Buffer.from(root));
}

const SLASH = Buffer.from("/");
