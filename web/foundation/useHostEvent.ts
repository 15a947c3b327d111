import { useEffect, useRef } from 'preact/hooks';
import { hearHost, type HostEvent, type HostEvents } from './host';

// Listens to a host event while the view is mounted, with the handler of the
// latest render.
export function useHostEvent<E extends keyof HostEvents>(event: E, handler: (event: HostEvent<HostEvents[E]>) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => hearHost(event, (received) => latest.current(received)), [event]);
}
