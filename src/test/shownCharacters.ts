// What a view put on the screen, character by character: the tests of odd names look for any
// character that would act instead of showing (a control or a bidirectional control).
const ACTING = /[\p{Cc}\p{Bidi_Control}\u2028\u2029]/u;

// The texts of `root` that hold such a character, empty when every one of them is escaped.
export function actingTextsIn(root: Node): string[] {
  const found: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (ACTING.test(node.textContent ?? "")) found.push(JSON.stringify(node.textContent));
  }
  return found;
}
