import { useEffect, useRef } from 'preact/hooks';
import { useMounted } from '../foundation/useMounted';

export const FIRST_UPDATE_CHECK_MS = 5000;
export const UPDATE_CHECK_INTERVAL_MS = 1440 * 60 * 1000;

// Asks for an update shortly after the main view appears and then once a
// day, counted from mounting. Only an offer that arrives while the view is
// still mounted is handed on; failed checks wait for the next turn.
export function useUpdateCheck<U extends { available: boolean }>(check: () => Promise<U>, onAvailable: (update: U) => void) {
  const latest = useRef(onAvailable);
  latest.current = onAvailable;
  const isMounted = useMounted();
  useEffect(() => {
    const run = () =>
      check().then(
        (update) => {
          if (isMounted() && update?.available) latest.current(update);
        },
        () => {},
      );
    const first = setTimeout(run, FIRST_UPDATE_CHECK_MS);
    const daily = setInterval(run, UPDATE_CHECK_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(daily);
    };
  }, [check]);
}
