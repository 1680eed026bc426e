// A virtual display of the suite's own. Xvfb picks a free display number and writes it to the
// descriptor named by -displayfd once it accepts connections: the signal that it is ready. Every
// local client may connect (-ac), the program's unprivileged user included.
import type { Readable } from "node:stream";
import { Child } from "./processes";

export interface Display {
  name: string;
  child: Child;
}

export async function startXvfb(): Promise<Display> {
  const child = new Child(
    "Xvfb",
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", "-ac"],
    { extraPipes: 1 },
  );
  const ready = child.process.stdio[3] as Readable;
  const number = await new Promise<string>((resolve, reject) => {
    let text = "";
    ready.setEncoding("utf8");
    ready.on("data", (chunk: string) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    void child.ended.then(() =>
      reject(new Error(`Xvfb ended before it opened a display:\n${child.output}`)),
    );
  });
  return { name: `:${number}`, child };
}
