import { useEffect, useRef } from 'preact/hooks';
import { listenHost, type HostEvent, type HostEvents } from './host';
import { useMounted } from './useMounted';

// Listens to a host event while the view is mounted. The bridge hands the
// unsubscribe function back asynchronously: when the view goes, it is called
// as soon as it is there, and the handler hears nothing meanwhile. Failures
// to listen or to stop listening are ignored.
export function useHostEvent<E extends keyof HostEvents>(event: E, handler: (event: HostEvent<HostEvents[E]>) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  const isMounted = useMounted();
  useEffect(() => {
    const listening = listenHost(event, (received) => isMounted() && latest.current(received)).catch(() => undefined);
    return () => void listening.then((unlisten) => unlisten?.()).catch(() => {});
  }, [event]);
}
