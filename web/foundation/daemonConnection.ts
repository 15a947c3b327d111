import { useEffect, useRef } from 'preact/hooks';
import { listenHost } from './host';
import { rpcClient, type ConnectionListener } from './rpc';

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

// The shell announces a replaced daemon; the page's connection moves to it
// at once.
export function followDaemonRespawns(): Promise<() => void> {
  return listenHost('daemon-respawned', () => rpcClient.renew());
}
