// @vitest-environment node
import { describe, expect, it } from "vitest";
import { pathParts, shownPieces } from "./shownText";

// The text as the page shows it, escapes written out.
const shownText = (text: string) =>
  shownPieces(text)
    .map((piece) => piece.text)
    .join("");

describe("shownText", () => {
  it.each([
    ["a right-to-left override", "rlo\u202Eexe.txt", "rlo⟨U+202E⟩exe.txt"],
    ["a line feed", "new\nline", "new⟨U+000A⟩line"],
    ["a carriage return and a tab", "a\rb\tc", "a⟨U+000D⟩b⟨U+0009⟩c"],
    ["NUL, the unit separator and DEL", "\u0000\u001F\u007F", "⟨U+0000⟩⟨U+001F⟩⟨U+007F⟩"],
    ["a C1 control (next line)", "a\u0085b", "a⟨U+0085⟩b"],
    ["the marks", "\u200E\u200F\u061C", "⟨U+200E⟩⟨U+200F⟩⟨U+061C⟩"],
    [
      "embeddings, overrides and their end",
      "\u202A\u202B\u202C\u202D\u202E",
      "⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩⟨U+202E⟩",
    ],
    ["the isolates", "\u2066\u2067\u2068\u2069", "⟨U+2066⟩⟨U+2067⟩⟨U+2068⟩⟨U+2069⟩"],
    ["the line and paragraph separators", "a\u2028b\u2029c", "a⟨U+2028⟩b⟨U+2029⟩c"],
  ])("escapes %s", (_, text, shown) => {
    expect(shownText(text)).toBe(shown);
  });

  it.each([
    ["a plain name", "node_modules"],
    ["a name with spaces at the ends", " spaced "],
    ["zero-width characters and a joined emoji", "a\u200Bb\u200Dc 👩‍💻"],
    ["letters written right to left", "פרויקט"],
    ["HTML and backslashes", "<b>x</b>\\u202E"],
    ["an escape's own spelling", "⟨U+202E⟩"],
    ["the empty text", ""],
  ])("keeps %s as it is", (_, text) => {
    expect(shownText(text)).toBe(text);
    expect(shownPieces(text)).toEqual([{ text, escape: false }]);
  });
});

describe("shownPieces", () => {
  it("marks each escape apart from the text around it", () => {
    expect(shownPieces("\u202Eab\n\nc\t")).toEqual([
      { text: "⟨U+202E⟩", escape: true },
      { text: "ab", escape: false },
      { text: "⟨U+000A⟩", escape: true },
      { text: "⟨U+000A⟩", escape: true },
      { text: "c", escape: false },
      { text: "⟨U+0009⟩", escape: true },
    ]);
  });

  it("gives the same answer twice (the patterns keep no position between calls)", () => {
    expect(shownPieces("a\u202Eb")).toEqual(shownPieces("a\u202Eb"));
  });
});

describe("pathParts", () => {
  it("keeps a path without right-to-left letters whole, however odd", () => {
    expect(pathParts("/home/u/rlo\u202Eexe.txt/node_modules")).toEqual([
      "/home/u/rlo\u202Eexe.txt/node_modules",
    ]);
  });

  it.each([
    [
      "Hebrew",
      "/home/u/עברית/פרויקט/node_modules",
      ["", "home", "u", "עברית", "פרויקט", "node_modules"],
    ],
    ["Arabic", "مشروع/target", ["مشروع", "target"]],
    ["a doubled separator", "/a//ש", ["", "a", "", "ש"]],
  ])("splits a path with %s at every /", (_, path, parts) => {
    expect(pathParts(path)).toEqual(parts);
    expect(pathParts(path).join("/")).toBe(path);
  });
});
