import { useEffect, useRef } from 'preact/hooks';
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
export class HelperPresence {
  readonly #listeners = new Set<PresenceListener>();
  #stops: (() => void)[] = [];
  // What the listeners were last told: a helper is connected; unknown until
  // the first news on this connection.
  #told: boolean | undefined;
  #connected = false;
  #arrived = false;
  #left = false;
  #timer: ReturnType<typeof setTimeout> | null = null;

  subscribe(listener: PresenceListener): () => void {
    if (this.#listeners.size === 0) {
      this.#stops = [
        rpcSubscribe('session.peer_connected', () => this.#hear(true)),
        rpcSubscribe('session.peer_disconnected', () => this.#hear(false)),
        rpcClient.onConnectionChange(() => this.#reset()),
      ];
    }
    this.#listeners.add(listener);
    return () => {
      if (!this.#listeners.delete(listener) || this.#listeners.size > 0) return;
      for (const stop of this.#stops) stop();
      this.#stops = [];
      this.#reset();
    };
  }

  #hear(connected: boolean): void {
    this.#connected = connected;
    if (connected) this.#arrived = true;
    else this.#left = true;
    if (this.#timer === null) this.#settle();
  }

  #settle(): void {
    const changes = this.#changes();
    this.#arrived = this.#left = false;
    if (changes.length === 0) return;
    this.#told = this.#connected;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.#settle();
    }, PRESENCE_SETTLE_MS);
    for (const change of changes) {
      for (const listener of [...this.#listeners]) {
        try {
          listener(change);
        } catch (e) {
          console.warn('[presence] listener failed:', e);
        }
      }
    }
  }

  // What happened since the listeners were last told, at most a departure
  // and an arrival. A second helper joining an open connection is no news.
  #changes(): PresenceChange[] {
    const told = this.#told;
    if (told === true || (told === undefined && !this.#arrived)) {
      if (!this.#left) return [];
      return this.#connected ? ['left', 'connected'] : ['left'];
    }
    if (!this.#arrived) return [];
    return this.#connected ? ['connected'] : ['connected', 'left'];
  }

  #reset(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.#told = undefined;
    this.#connected = this.#arrived = this.#left = false;
  }
}

// The page's one view of its helpers.
export const helperPresence = new HelperPresence();
export const subscribeHelperPresence = (listener: PresenceListener) => helperPresence.subscribe(listener);

// Hears the settled helper news while mounted, with the handler of the
// latest render; handlers hear in the order their views subscribed.
export function useHelperPresence(handler: PresenceListener): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => helperPresence.subscribe((change) => latest.current(change)), []);
}
