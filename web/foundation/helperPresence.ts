import { useEffect, useRef } from 'preact/hooks';
import { batcher } from './batcher';
import { rpcClient, rpcSubscribe } from './rpc';

// A helper's arrival or departure, as the page acts on it.
export type PresenceChange = 'connected' | 'left';
export type PresenceListener = (change: PresenceChange) => void;

// How often at most the page acts on helpers coming and going. A daemon
// whose helpers flap sends thousands of arrivals and departures in seconds;
// acted on one by one, each brings window moves, history writes and notices.
export const PRESENCE_SETTLE_MS = 1000;

// The daemon's helper notifications, settled: the first news after a calm
// moment is passed on at once; what follows within PRESENCE_SETTLE_MS is
// summed up when that time is over, as at most a departure and an arrival,
// so no connection goes untold however short it was. Listeners hear in the
// order they subscribed. A new or lost daemon connection starts afresh: who
// was connected to the old daemon is that connection's business.
export function createHelperPresence() {
  const listeners = new Set<PresenceListener>();
  let stops: (() => void)[] = [];
  // What the listeners were last told: a helper is connected; unknown until
  // the first news on this connection.
  let told: boolean | undefined;
  // What the daemon said since the listeners were last told, in order.
  const news = batcher<boolean>((heard) => {
    const connected = heard[heard.length - 1];
    const arrived = heard.includes(true);
    // At most a departure and an arrival; a second helper joining an open
    // connection is no news.
    const changes: PresenceChange[] =
      (told ?? !arrived)
        ? heard.includes(false) ? (connected ? ['left', 'connected'] : ['left']) : []
        : arrived ? (connected ? ['connected'] : ['connected', 'left']) : [];
    if (changes.length) told = connected;
    changes.forEach((change) => listeners.forEach((listener) => listener(change)));
  }, PRESENCE_SETTLE_MS);
  const reset = () => {
    news.cancel();
    told = undefined;
  };

  return {
    subscribe(listener: PresenceListener): () => void {
      if (listeners.size === 0) {
        stops = [
          rpcSubscribe('session.peer_connected', () => news.push(true)),
          rpcSubscribe('session.peer_disconnected', () => news.push(false)),
          rpcClient.onConnectionChange(reset),
        ];
      }
      listeners.add(listener);
      return () => {
        if (!listeners.delete(listener) || listeners.size > 0) return;
        for (const stop of stops) stop();
        reset();
      };
    },
  };
}

// The page's one view of its helpers.
export const helperPresence = createHelperPresence();

// Hears the settled helper news while mounted, with the handler of the
// latest render; handlers hear in the order their views subscribed.
export function useHelperPresence(handler: PresenceListener): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => helperPresence.subscribe((change) => latest.current(change)), []);
}
