// WebKitWebDriver (Debian's webkit2gtk-driver), the WebDriver server that starts the program for
// each session: the session's capabilities name the program and its arguments.
import { createServer } from "node:net";
import { Child, waitFor } from "./processes";

export interface Driver {
  url: string;
  child: Child;
}

// A port that was free a moment ago; the driver fails at once if another took it since.
function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() =>
        typeof address === "object" && address
          ? resolve(address.port)
          : reject(new Error("no port")),
      );
    });
  });
}

export async function startDriver(env: NodeJS.ProcessEnv): Promise<Driver> {
  const port = await freePort();
  const child = new Child(
    "WebKitWebDriver",
    "WebKitWebDriver",
    [`--port=${port}`, "--host=local"],
    {
      env,
    },
  );
  const url = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver to listen", async () => {
    if (!child.running) throw new Error(`WebKitWebDriver ended:\n${child.output}`);
    return fetch(`${url}/status`).then(
      (answer) => answer.ok,
      () => false,
    );
  });
  return { url, child };
}
