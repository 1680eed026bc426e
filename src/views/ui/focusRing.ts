// The keyboard focus outline every control shares: blue, drawn only for keyboard focus (Headless
// UI sets data-focus then) or, on native elements, :focus-visible.
export const FOCUS_RING =
  "outline-none data-focus:outline-2 data-focus:outline-offset-2 data-focus:outline-blue-500 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-blue-500";
