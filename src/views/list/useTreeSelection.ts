// Selection through the location tree: a node stands for its leaves, so a parent selects exactly
// its leaf children and never its own path or its remainder.
import { useCallback } from "react";
import {
  collectLeafPaths,
  selectionStateOf,
  togglePaths,
  type LocationNode,
  type SelectionState,
} from "../../lib/locationTree";
import { useApp } from "../../state/AppProvider";

interface TreeSelection {
  getNodeSelectionState: (node: LocationNode) => SelectionState;
  // Stable for the page's lifetime, so rows that hold it are not drawn again for it.
  toggleSelection: (node: LocationNode) => void;
}

export function useTreeSelection(): TreeSelection {
  const { selected, setSelected } = useApp();
  const getNodeSelectionState = useCallback(
    (node: LocationNode) => selectionStateOf(collectLeafPaths(node), selected),
    [selected],
  );
  const toggleSelection = useCallback(
    (node: LocationNode) => {
      const leaves = collectLeafPaths(node);
      setSelected((previous) => togglePaths(leaves, previous));
    },
    [setSelected],
  );
  return { getNodeSelectionState, toggleSelection };
}
