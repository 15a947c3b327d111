import { listenHost } from './host';
import { rpcClient, type ConnectionListener } from './rpc';

// Hears every change of the page's daemon connection until the returned
// function is called, and opens the connection now: whoever shows the
// daemon's state reads it afresh on every 'open', since each new connection
// may lead to a daemon that knows nothing of what is shown.
export function followConnection(listener: ConnectionListener): () => void {
  const stop = rpcClient.onConnectionChange(listener);
  if (rpcClient.isOpen) listener({ state: 'open' });
  // A failure is announced to the listener like any other.
  else rpcClient.ensureConnected().catch(() => {});
  return stop;
}

// The shell announces a replaced daemon; the page's connection moves to it
// at once.
export function followDaemonRespawns(): Promise<() => void> {
  return listenHost('daemon-respawned', () => rpcClient.renew());
}
