import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createHelperPresence, PRESENCE_SETTLE_MS, type PresenceChange } from '../foundation/helperPresence';
import { rpcClient, type ConnectionListener } from '../foundation/rpc';

const IN = 'session.peer_connected';
const OUT = 'session.peer_disconnected';
type News = typeof IN | typeof OUT;

describe('helper presence', () => {
  let heard: PresenceChange[];
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    heard = [];
    stop = createHelperPresence().subscribe((change) => heard.push(change));
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });
  const tell = (...news: News[]) => news.forEach((method) => rpcClient.dispatchNotification({ method }));
  const later = (ms = PRESENCE_SETTLE_MS) => vi.advanceTimersByTime(ms);

  it.each<[string, () => void, PresenceChange[]]>([
    ['an arrival is told at once', () => tell(IN), ['connected']],
    ['a departure after a calm moment too', () => (tell(IN), later(), tell(OUT)), ['connected', 'left']],
    ['a connection shorter than the settling time is still told whole', () => (tell(IN, OUT, IN, OUT), later()), ['connected', 'left']],
    ['a second helper joining an open connection is no news', () => (tell(IN), later(), tell(IN), later()), ['connected']],
    ['a helper leaving and another coming meanwhile', () => (tell(IN), later(), tell(OUT, IN), later()), ['connected', 'left', 'connected']],
    ['a departure of no known helper (a page come late) hides what may show', () => tell(OUT), ['left']],
    ['a departure after the last one is no news', () => (tell(IN), later(), tell(OUT), later(), tell(OUT), later()), ['connected', 'left']],
  ])('%s', (_, run, expected) => {
    run();
    expect(heard).toEqual(expected);
  });

  it('sums a flood of thousands of pairs up as a few changes a second, ending as the daemon ended', () => {
    for (let second = 0; second < 5; second += 1) {
      for (let i = 0; i < 1000; i += 1) tell(IN, OUT);
      later(PRESENCE_SETTLE_MS);
    }
    later(10 * PRESENCE_SETTLE_MS);
    expect(heard.length).toBeLessThanOrEqual(2 * 6);
    expect(heard.at(-1)).toBe('left');
    // Never two of a kind in a row: every change is a real one.
    expect(heard.every((change, i) => i === 0 || change !== heard[i - 1])).toBe(true);
  });

  it('starts afresh with every daemon connection', () => {
    stop();
    const listeners: ConnectionListener[] = [];
    const spy = vi.spyOn(rpcClient, 'onConnectionChange').mockImplementation((listener) => {
      listeners.push(listener);
      return () => {};
    });
    stop = createHelperPresence().subscribe((change) => heard.push(change));
    spy.mockRestore();
    tell(IN);
    // The helper went with the lost daemon; the next one's helper is news,
    // and what the old one said within the settling time is forgotten.
    tell(OUT);
    for (const listener of listeners) listener({ state: 'lost' });
    later();
    tell(IN);
    expect(heard).toEqual(['connected', 'connected']);
  });
});
