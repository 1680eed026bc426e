// Names and paths as the page shows them. A file name may hold characters that act instead of
// showing: control characters (a line feed reads as a space, a carriage return vanishes) and the
// bidirectional controls (U+202E turns the rest of a path around). Each of them is shown as a
// visible escape, "⟨U+202E⟩": the code point as the Unicode standard writes it, which no other
// character of the text can be mistaken for once the view draws it as a mark of its own.
//
// Paths split further: a folder name written right to left would swap places with its
// neighbours across the "/" between them, so every part of such a path gets a run of its own.
//
// Only what is shown changes: tooltips, reveal, copy and clean keep the exact text. The common
// text holds none of this and comes back as one piece without being copied.

interface ShownPiece {
  text: string;
  // A visible escape that stands for one character of the text.
  escape: boolean;
}

// C0 and C1 controls, DEL, the bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), and the line and paragraph separators, which break a line like a line feed.
const ACTING = /[\p{Cc}\p{Bidi_Control}\u2028\u2029]/u;
const ACTING_ALL = /[\p{Cc}\p{Bidi_Control}\u2028\u2029]/gu;

// Letters written right to left: the Hebrew to NKo and Samaritan to Arabic Extended blocks, their
// presentation forms, and the right-to-left blocks beyond the Basic Multilingual Plane.
const RIGHT_TO_LEFT =
  /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFE\u{10800}-\u{10FFF}\u{1E800}-\u{1EFFF}]/u;

function visibleEscape(character: string): string {
  const hex = character.codePointAt(0)!.toString(16).toUpperCase().padStart(4, "0");
  return `⟨U+${hex}⟩`;
}

// The text as pieces of plain text and escapes, in order.
export function shownPieces(text: string): readonly ShownPiece[] {
  if (!ACTING.test(text)) return [{ text, escape: false }];
  const pieces: ShownPiece[] = [];
  let from = 0;
  for (const match of text.matchAll(ACTING_ALL)) {
    if (match.index > from) pieces.push({ text: text.slice(from, match.index), escape: false });
    pieces.push({ text: visibleEscape(match[0]), escape: true });
    from = match.index + match[0].length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), escape: false });
  return pieces;
}

// A path as the parts to isolate, shown with "/" between them: the whole path as one part, or,
// when a part of it is written right to left, each of its "/"-parts (empty ones included).
export function pathParts(path: string): readonly string[] {
  return RIGHT_TO_LEFT.test(path) ? path.split("/") : [path];
}
