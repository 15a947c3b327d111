import { useEffect, useRef } from 'preact/hooks';
import type { DaemonNotifications } from './daemon';
import { listenHost } from './host';
import { rpcClient, rpcSubscribe, type ConnectionListener } from './rpc';

// Hears every change of the page's daemon connection while mounted, and
// opens the connection at mount: a view that shows the daemon's state reads
// it afresh on every 'open', since each new connection may lead to a daemon
// that knows nothing of what the view shows.
export function useDaemonConnection(listener: ConnectionListener): void {
  const latest = useRef(listener);
  latest.current = listener;
  useEffect(() => {
    const stop = rpcClient.onConnectionChange((change) => latest.current(change));
    if (rpcClient.isOpen) latest.current({ state: 'open' });
    // A failure is announced to the listener like any other.
    else rpcClient.ensureConnected().catch(() => {});
    return stop;
  }, []);
}

// Hears one daemon notification while mounted, with the handler of the
// latest render. Handlers of one method run in the order their views
// subscribed.
export function useDaemonNotification<N extends keyof DaemonNotifications>(
  method: N,
  handler: (params: DaemonNotifications[N] | undefined) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => rpcSubscribe(method, (params) => latest.current(params)), [method]);
}

// The shell announces a replaced daemon; the page's connection moves to it
// at once.
export function followDaemonRespawns(): Promise<() => void> {
  return listenHost('daemon-respawned', () => rpcClient.renew());
}
