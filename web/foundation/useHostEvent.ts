import { useEffect, useRef } from 'preact/hooks';
import { listenHost, type HostEvent, type HostEvents } from '../foundation/host';

// Listens to a host event while the view is mounted. The bridge hands the
// unsubscribe function back asynchronously: if the view is gone by then, it
// is called at once. Failures to listen are ignored.
export function useHostEvent<E extends keyof HostEvents>(event: E, handler: (event: HostEvent<HostEvents[E]>) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let mounted = true;
    listenHost(event, (received) => mounted && latest.current(received)).then(
      (unlisten) => {
        if (mounted) stop = unlisten;
        else Promise.resolve().then(unlisten).catch(() => {});
      },
      () => {},
    );
    return () => {
      mounted = false;
      try {
        stop?.();
      } catch {
        // Nothing to give back.
      }
    };
  }, [event]);
}
