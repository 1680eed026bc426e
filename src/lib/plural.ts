// "1 item", "2 items", "0 items".
export function itemWord(count: number): string {
  return count === 1 ? "item" : "items";
}
