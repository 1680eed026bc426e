// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatCategoryId, formatSize, truncatePath } from "./format";

const KB = 1024;
const TB = KB ** 4;

describe("formatSize", () => {
  it.each([
    [0, "0.00 B"],
    [1023, "1023.00 B"],
    [1024, "1.00 KB"],
    [1536, "1.50 KB"],
    [1024 ** 3, "1.00 GB"],
    [TB - 1, "1024.00 GB"],
    [TB, "1.00 TB"],
    [1024 * TB, "1024.00 TB"],
    [5 * 1024 * TB, "5120.00 TB"],
  ])("%d bytes -> %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("truncatePath", () => {
  const forty = "/aaaaaaaaa/bbbbbbbbb/ccccccccc/ddddddddd"; // 40 characters, five parts
  it.each([
    ["exactly the limit stays whole", forty, forty],
    [
      "one over the limit with five parts is cut",
      forty + "d",
      "/aaaaaaaaa/.../ccccccccc/dddddddddd",
    ],
    [
      "one over the limit with four parts stays whole",
      "aaaaaaaaaaaaa/bbbbbbbbbbbbb/ccccccc/ddddd",
      "aaaaaaaaaaaaa/bbbbbbbbbbbbb/ccccccc/ddddd",
    ],
    [
      "backslashes are not separators",
      "C:\\Users\\someone\\AppData\\Local\\npm-cache\\x",
      "C:\\Users\\someone\\AppData\\Local\\npm-cache\\x",
    ],
    [
      "a rooted path keeps its slash and first folder",
      "/home/user/work/app-with-long-name/target/debug",
      "/home/.../target/debug",
    ],
    [
      "a relative path keeps its first two parts",
      "work/projects/client/web/node_modules/.cache",
      "work/projects/.../node_modules/.cache",
    ],
  ])("%s", (_case, path, shown) => {
    expect(truncatePath(path)).toBe(shown);
  });

  it("counts characters, not UTF-16 units", () => {
    const path = "/ä/b/c/d/" + "😀".repeat(31); // 40 characters, 71 UTF-16 units
    expect(truncatePath(path)).toBe(path);
  });

  it("takes another limit", () => {
    expect(truncatePath("/a/b/c/d/e", 9)).toBe("/a/.../d/e");
    expect(truncatePath("/a/b/c/d/e", 10)).toBe("/a/b/c/d/e");
  });
});

describe("formatCategoryId", () => {
  it.each([
    ["browser_caches", "Browser"],
    ["node_modules", "Node Modules"],
    ["build_output_cache", "Build Output"],
    ["a_caches_cache", "A Caches"],
    ["cache", "Cache"],
    ["_cache", ""],
    ["jetbrains-ide.logs", "Jetbrains-Ide.Logs"],
    ["python3_tools", "Python3 Tools"],
  ])("%s -> %s", (id, label) => {
    expect(formatCategoryId(id)).toBe(label);
  });
});
