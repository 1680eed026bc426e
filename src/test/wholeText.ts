// A text matcher for text that the page draws across an element and its isolated runs (a path
// beside its label, a failure's path and message): the innermost element whose whole text it is.
export const wholeText =
  (text: string) =>
  (_: string, element: Element | null): boolean =>
    element?.textContent === text &&
    !Array.from(element.children).some((child) => child.textContent === text);
