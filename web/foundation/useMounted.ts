import { useCallback, useLayoutEffect, useRef } from 'preact/hooks';

// The one guard against answers that arrive after a view has gone: the
// returned function (the same one on every render) tells whether the view is
// mounted at the moment it is asked. It turns true when the view is
// committed, before any effect of the view or of its children runs, and
// false when the view unmounts; a view mounted again turns it true again.
// With `active` it is true only while `active` is too, so that a dialog that
// stays mounted while closed drops the answers that come after closing.
export function useMounted(active = true): () => boolean {
  const live = useRef(false);
  useLayoutEffect(() => {
    live.current = active;
    return () => {
      live.current = false;
    };
  }, [active]);
  return useCallback(() => live.current, []);
}
