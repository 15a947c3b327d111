import { useCallback, useLayoutEffect, useRef } from 'preact/hooks';

// The one guard against answers that arrive after a view has gone: the
// returned function (the same one on every render) tells whether the view is
// mounted at the moment it is asked. It turns true when the view is
// committed, before any effect of the view or of its children runs, and
// false when the view unmounts; a view mounted again turns it true again.
export function useMounted(): () => boolean {
  const mounted = useRef(false);
  useLayoutEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => mounted.current, []);
}
