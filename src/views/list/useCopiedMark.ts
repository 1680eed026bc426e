// The "copied" mark of one row: on after a successful copy, off 2000 ms after the latest one.
import { useCallback, useEffect, useRef, useState } from "react";

const COPIED_MARK_MS = 2000;

export function useCopiedMark(): [copied: boolean, markCopied: () => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const markCopied = useCallback(() => {
    clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  }, []);

  useEffect(() => () => clearTimeout(timer.current), []);
  return [copied, markCopied];
}
