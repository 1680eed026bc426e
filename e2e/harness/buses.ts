// The D-Bus buses the program talks to, each the suite's own.
// - The session bus, run as the test user (a session bus takes only its own user), with a
//   stand-in for the file manager on it: the program's "reveal" lands there.
// - A system bus with polkitd, for the real pkexec: only inside the private mount namespace that
//   e2e/run sets up, where /run/dbus and /etc/polkit-1/rules.d are the suite's own empty folders.
//   The one rule written there lets the test user run exactly the given helper programs as root.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { Child, waitFor, run } from "./processes";
import { TOOLS_DIR } from "./paths";
import { asTestUser, giveToTestUser } from "./testUser";

export interface SessionBus {
  address: string;
  // One JSON line per call that reached the file manager.
  fileManagerLog: string;
  children: Child[];
}

// A session bus like the desktop's, less its service folders: nothing is started on demand (the
// web view would otherwise start the accessibility bus), so everything on it is the suite's.
const sessionBusConfig = (
  address: string,
) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>${address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export async function startSessionBus(folder: string): Promise<SessionBus> {
  const address = `unix:path=${path.join(folder, "session-bus")}`;
  const config = path.join(folder, "session-bus.conf");
  writeFileSync(config, sessionBusConfig(address));
  const [command, args] = asTestUser("dbus-daemon", [
    `--config-file=${config}`,
    "--nofork",
    "--nopidfile",
    "--print-address=1",
  ]);
  const bus = new Child("session bus", command, args);
  await bus.waitForOutput(/unix:path=/);

  const fileManagerLog = path.join(folder, "file-manager.log");
  writeFileSync(fileManagerLog, "");
  // The stand-in runs as the test user: a log it could not write would leave every call unanswered.
  giveToTestUser(fileManagerLog);
  const [fmCommand, fmArgs] = asTestUser("/usr/bin/python3", [
    path.join(TOOLS_DIR, "file-manager-stand-in.py"),
    fileManagerLog,
  ]);
  const fileManager = new Child("file manager stand-in", fmCommand, fmArgs, {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    keepStdin: true,
  });
  await fileManager.waitForOutput(/^ready$/m);
  return { address, fileManagerLog, children: [fileManager, bus] };
}

export interface SystemBus {
  children: Child[];
}

export const POLKIT_RULE_FILE = "/etc/polkit-1/rules.d/10-kestrum-e2e.rules";

// Whether e2e/run made the private namespace in which the suite may run its own system bus.
export function inPrivateNamespace(): boolean {
  return process.env.KESTRUM_E2E_NAMESPACE === "private";
}

export async function startSystemBus(helpers: readonly string[], uid: number): Promise<SystemBus> {
  writeFileSync(
    POLKIT_RULE_FILE,
    `// Written by kestrum's end-to-end suite inside its own mount namespace.
polkit.addRule(function (action, subject) {
  if (action.id == "org.freedesktop.policykit.exec" && subject.user == unixUser() &&
      ${JSON.stringify(helpers)}.indexOf(action.lookup("program")) >= 0) {
    return polkit.Result.YES;
  }
});
function unixUser() { return ${JSON.stringify(await userName(uid))}; }
`,
  );
  const bus = new Child("system bus", "dbus-daemon", ["--system", "--nofork", "--nopidfile"]);
  await waitFor("the system bus", () =>
    run("dbus-send", [
      "--system",
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/",
      "org.freedesktop.DBus.GetId",
    ]).then(
      () => true,
      () =>
        bus.running ? undefined : Promise.reject(new Error(`the system bus ended:\n${bus.output}`)),
    ),
  );
  const polkit = new Child("polkitd", "/usr/lib/polkit-1/polkitd", ["--no-debug"]);
  await waitFor("polkitd on the system bus", async () => {
    if (!polkit.running) throw new Error(`polkitd ended:\n${polkit.output}`);
    const answer = await run("dbus-send", [
      "--system",
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/",
      "org.freedesktop.DBus.NameHasOwner",
      "string:org.freedesktop.PolicyKit1",
    ]).catch(() => "");
    return answer.includes("boolean true");
  });
  return { children: [polkit, bus] };
}

async function userName(uid: number): Promise<string> {
  const entry = await run("getent", ["passwd", String(uid)]);
  return entry.split(":")[0];
}
