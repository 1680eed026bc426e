// A script the test variant runs in the page after each load (KESTRUM_TEST_PAGE_SCRIPT): it notes
// every text the page shows, in order, so that a case can tell what a person saw go by, such as
// the start-up text that lasts only until the rules are read.
export const RECORD_TEXTS = `
(() => {
  const seen = (window.__kestrumSeenTexts = []);
  const note = () => {
    const text = document.body ? document.body.innerText.trim() : "";
    if (seen[seen.length - 1] !== text) seen.push(text);
  };
  new MutationObserver(note).observe(document.documentElement, {
    subtree: true, childList: true, characterData: true,
  });
  note();
})();
`;

export const READ_SEEN_TEXTS = "return window.__kestrumSeenTexts ?? []";
