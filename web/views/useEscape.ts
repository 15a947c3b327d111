import { useEffect, useRef } from 'preact/hooks';

// Calls `onEscape` for the Escape key while `active`. The latest callback is
// used, so a parent re-rendering with a new closure does not re-subscribe.
export function useEscape(active: boolean, onEscape: () => void, target: Window | Document = window): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: Event) => {
      if ((event as KeyboardEvent).key === 'Escape') latest.current();
    };
    target.addEventListener('keydown', onKey);
    return () => target.removeEventListener('keydown', onKey);
  }, [active, target]);
}
