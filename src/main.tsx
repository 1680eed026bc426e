import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";

// Placeholder root until the views land: the program embeds whatever dist/ holds.
function Placeholder() {
  return <div className="p-4 text-gray-900 dark:text-gray-100">Initializing...</div>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
