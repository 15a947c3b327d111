import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { DaemonRpcClient, MESSAGE_MAX_CHARS, rpcCall, rpcClient, rpcSubscribe } from '../foundation/rpc';
import { resetRpcClient } from './fakeDaemonSocket';
import { installFakeHost } from './fakeHost';
import { FakeWebSocket } from './fakeWebSocket';

const ENDPOINT = {
  Role: 'host',
  Url: 'ws://127.0.0.1:4321/rpc',
  Token: 'a b/ü?&=+~*',
  ProcessId: 7,
  SchemaVersion: '1',
};

let host: ReturnType<typeof installFakeHost>;
let client: DaemonRpcClient;

// Let pending promise callbacks run without moving the clock.
const settle = () => vi.advanceTimersByTimeAsync(0);

async function connectedClient(): Promise<FakeWebSocket> {
  const first = client.call('ping');
  await settle();
  const socket = FakeWebSocket.latest();
  socket.open();
  await settle();
  socket.receive({ jsonrpc: '2.0', id: 1, result: null });
  await first;
  return socket;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('WebSocket', FakeWebSocket);
  FakeWebSocket.instances = [];
  host = installFakeHost({ start_daemon: () => ENDPOINT });
  client = new DaemonRpcClient();
});

describe('calls', () => {
  it('shares one connection attempt between concurrent calls and numbers them 1, 2, 3', async () => {
    const status = client.call('session.status');
    const access = client.call('fs.setAccess', { access: 'Full' });
    const pairing = client.call('pairing.start', { deviceName: undefined });
    await settle();
    expect(host.count('start_daemon')).toBe(1);
    expect(FakeWebSocket.instances).toHaveLength(1);
    const socket = FakeWebSocket.latest();
    expect(socket.url).toBe('ws://127.0.0.1:4321/rpc?token=a%20b%2F%C3%BC%3F%26%3D%2B~*');

    socket.open();
    await settle();
    expect(socket.sent).toEqual([
      '{"jsonrpc":"2.0","id":1,"method":"session.status"}',
      '{"jsonrpc":"2.0","id":2,"method":"fs.setAccess","params":{"access":"Full"}}',
      '{"jsonrpc":"2.0","id":3,"method":"pairing.start","params":{}}',
    ]);

    // Answers match by id, whatever their order.
    socket.receive({ jsonrpc: '2.0', id: 3, error: { code: -32000, message: 'no relay' } });
    socket.receive({ jsonrpc: '2.0', id: 2, result: { success: true, access: 'Full' } });
    socket.receive({ jsonrpc: '2.0', id: 1 });
    await expect(pairing).rejects.toThrow(/^no relay$/);
    await expect(access).resolves.toEqual({ success: true, access: 'Full' });
    await expect(status).resolves.toBeUndefined();
  });

  it('reuses the open socket without asking the shell again', async () => {
    const socket = await connectedClient();
    const next = client.call('getStatus');
    await settle();
    expect(host.count('start_daemon')).toBe(1);
    expect(socket.sentFrames().at(-1)).toEqual({ jsonrpc: '2.0', id: 2, method: 'getStatus' });
    socket.receive({ jsonrpc: '2.0', id: 2, result: { role: 'host' } });
    await expect(next).resolves.toEqual({ role: 'host' });
  });

  it('times a call out after 30 s and drops its late answer', async () => {
    const socket = await connectedClient();
    // Later than the call before it, whose deadline the client watched first.
    await vi.advanceTimersByTimeAsync(5000);
    const slow = client.call('session.start');
    const slowFailure = expect(slow).rejects.toThrow('Background service request timed out');
    await vi.advanceTimersByTimeAsync(29_999);
    expect(client.pending.size).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await slowFailure;
    expect(client.pending.size).toBe(0);

    const later = client.call('ping');
    await settle();
    socket.receive({ jsonrpc: '2.0', id: 2, result: 'too late' });
    socket.receive({ jsonrpc: '2.0', id: 3, result: 'pong' });
    await expect(later).resolves.toBe('pong');
  });

  it('reports the failures of connecting with their texts', async () => {
    host.handlers.start_daemon = () => Promise.reject('daemon executable not found');
    const refusal = await client.call('ping').catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(Error);
    expect((refusal as Error).message).toBe('daemon executable not found');
    expect(FakeWebSocket.instances).toHaveLength(0);
    // A failed start_daemon of a call schedules nothing by itself.
    expect(client.reconnectTimer).toBeNull();

    host.handlers.start_daemon = () => ENDPOINT;
    client.resume();
    const refused = client.call('ping');
    const refusedFailure = expect(refused).rejects.toThrow('Connection error');
    await settle();
    FakeWebSocket.latest().fail();
    await refusedFailure;

    await changeLanguage('de');
    const silent = client.call('ping');
    const silentFailure = expect(silent).rejects.toThrow('Zeitüberschreitung beim Verbindungsaufbau');
    await vi.advanceTimersByTimeAsync(3000);
    await silentFailure;
  });
});

describe('notifications', () => {
  it('opens nothing for a page that only subscribes', async () => {
    client.subscribe('session.peer_connected', () => {});
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.count('start_daemon')).toBe(0);
    expect(FakeWebSocket.instances).toHaveLength(0);
  });

  it('hands params to every handler in order, past a throwing one, and drops junk frames', async () => {
    const socket = await connectedClient();
    const seen: string[] = [];
    const first = (params: unknown) => seen.push(`first:${JSON.stringify(params)}`);
    client.subscribe('session.refreshed', first);
    client.subscribe('session.refreshed', first); // the same function counts once
    client.subscribe('session.refreshed', () => {
      throw new Error('broken view');
    });
    const stopLast = client.subscribe('session.refreshed', (params) => seen.push(`last:${JSON.stringify(params)}`));

    for (const junk of ['not json', '[1,2]', '{"jsonrpc":"2.0"}', '{"id":null,"result":1}', '42']) socket.receive(junk);
    socket.receive({ jsonrpc: '2.0', method: 'session.refreshed', params: { pin: '123456' } });
    socket.receive({ jsonrpc: '2.0', method: 'session.refreshed' });
    expect(seen).toEqual(['first:{"pin":"123456"}', 'last:{"pin":"123456"}', 'first:undefined', 'last:undefined']);

    stopLast();
    client.subscribe('other', first)();
    expect([...client.subscribers.keys()]).toEqual(['session.refreshed']);
  });
});

describe('losing the connection', () => {
  it('fails every waiting call with "Connection lost." and keeps counting ids afterwards', async () => {
    const socket = await connectedClient();
    const waiting = [client.call('session.status'), client.call('monitor.list')];
    const failures = waiting.map((call) => expect(call).rejects.toThrow(/^Connection lost\.$/));
    await settle();
    socket.drop();
    await Promise.all(failures);
    expect(client.pending.size).toBe(0);
    await settle();
    expect(host.count('start_daemon')).toBe(2);
    expect(client.ws).not.toBe(socket);
    FakeWebSocket.latest().open();
    const after = client.call('ping');
    await settle();
    expect(FakeWebSocket.latest().sentFrames()).toEqual([{ jsonrpc: '2.0', id: 4, method: 'ping' }]);
    FakeWebSocket.latest().receive({ jsonrpc: '2.0', id: 4, result: 'pong' });
    await expect(after).resolves.toBe('pong');
  });

  it('closes a connection that brings a message larger than the contract ever needs, and recovers', async () => {
    const socket = await connectedClient();
    const waiting = client.call('session.status');
    const failure = expect(waiting).rejects.toThrow(/^Connection lost\.$/);
    await settle();
    const huge = JSON.stringify({ jsonrpc: '2.0', id: 1, result: { State: 'x'.repeat(MESSAGE_MAX_CHARS) } });
    socket.receive(huge);
    expect(socket.closedByClient).toBe(true);
    // What the socket reports after its close is a lost connection as any.
    socket.drop();
    await failure;
    await settle();
    expect(host.count('start_daemon')).toBe(2);
    expect(client.ws).not.toBe(socket);
  });

  it('retries at once after a drop, then after 1, 2, 4, 8, 16, 16 s, and at once again after an open', async () => {
    const socket = await connectedClient();
    // Every attempt finds a daemon whose socket then fails (which also
    // closes it).
    const failLatestOpening = async () => {
      await settle();
      if (FakeWebSocket.latest().readyState === FakeWebSocket.CONNECTING) FakeWebSocket.latest().fail();
      await settle();
    };
    socket.drop();
    await settle();
    expect(host.count('start_daemon')).toBe(2);
    await failLatestOpening();

    const attemptTimes: number[] = [];
    const start = Date.now();
    for (const gap of [1000, 2000, 4000, 8000, 16000, 16000]) {
      const before = host.count('start_daemon');
      await vi.advanceTimersByTimeAsync(gap - 1);
      expect(host.count('start_daemon')).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(host.count('start_daemon')).toBe(before + 1);
      attemptTimes.push(Date.now() - start);
      await failLatestOpening();
    }
    expect(attemptTimes).toEqual([1000, 3000, 7000, 15000, 31000, 47000]);

    await vi.advanceTimersByTimeAsync(16000);
    FakeWebSocket.latest().open();
    await settle();
    expect(client.reconnectAttempt).toBe(0);

    const before = host.count('start_daemon');
    FakeWebSocket.latest().drop();
    await settle();
    expect(host.count('start_daemon')).toBe(before + 1);
  });

  // A daemon the shell could not start (or gave up restarting) is not
  // started again behind the person's back, by any page.
  it('stops after the shell failed to start the daemon, until a new daemon is announced or a person asks', async () => {
    const socket = await connectedClient();
    host.handlers.start_daemon = () => Promise.reject('daemon keeps stopping');
    const changes: string[] = [];
    client.onConnectionChange((change) => changes.push(change.state === 'failed' ? `failed: ${change.error}` : change.state));
    socket.drop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(host.count('start_daemon')).toBe(2);
    expect(changes).toEqual(['lost', 'failed: daemon keeps stopping']);
    await expect(client.call('ping')).rejects.toThrow('daemon keeps stopping');
    expect(host.count('start_daemon')).toBe(2);

    host.handlers.start_daemon = () => ENDPOINT;
    client.renew();
    await settle();
    expect(host.count('start_daemon')).toBe(3);
    FakeWebSocket.latest().open();
    await settle();
    expect(changes.at(-1)).toBe('open');

    host.handlers.start_daemon = () => Promise.reject('daemon keeps stopping');
    FakeWebSocket.latest().drop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.count('start_daemon')).toBe(4);
    host.handlers.start_daemon = () => ENDPOINT;
    client.resume();
    const asked = client.call('ping');
    await settle();
    expect(host.count('start_daemon')).toBe(5);
    FakeWebSocket.latest().open();
    await settle();
    FakeWebSocket.latest().receive({ jsonrpc: '2.0', id: 2, result: 'pong' });
    await expect(asked).resolves.toBe('pong');
  });

  it('never retries at once after an opening that failed', async () => {
    const first = client.call('ping');
    const failure = expect(first).rejects.toThrow('Connection error');
    await settle();
    FakeWebSocket.latest().fail();
    await failure;
    await vi.advanceTimersByTimeAsync(999);
    expect(host.count('start_daemon')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.count('start_daemon')).toBe(2);
  });

  it('lets a call connect at once while a reconnection waits, and cancels the wait', async () => {
    const socket = await connectedClient();
    socket.drop();
    await settle();
    FakeWebSocket.latest().fail(); // the retry at once
    await vi.advanceTimersByTimeAsync(500);
    expect(client.reconnectTimer).not.toBeNull();
    const call = client.call('ping');
    await settle();
    expect(host.count('start_daemon')).toBe(3);
    FakeWebSocket.latest().open();
    await settle();
    expect(client.reconnectTimer).toBeNull();
    FakeWebSocket.latest().receive({ jsonrpc: '2.0', id: 2, result: 'pong' });
    await expect(call).resolves.toBe('pong');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.count('start_daemon')).toBe(3);
  });

  it('fails the calls of a closing socket when a new attempt replaces it', async () => {
    const socket = await connectedClient();
    const stranded = client.call('session.status');
    const strandedFailure = expect(stranded).rejects.toThrow('Connection lost.');
    await settle();
    socket.readyState = FakeWebSocket.CLOSING; // its close event is still to come
    const fresh = client.call('ping');
    await settle();
    FakeWebSocket.latest().open();
    await strandedFailure;
    await settle();
    FakeWebSocket.latest().receive({ jsonrpc: '2.0', id: 3, result: 'pong' });
    await expect(fresh).resolves.toBe('pong');
  });

  it('ignores a socket that is no longer current', async () => {
    const seen: unknown[] = [];
    client.subscribe('session.peer_connected', () => seen.push('connected'));

    const first = client.call('ping');
    const firstFailure = expect(first).rejects.toThrow('Timed out establishing connection');
    await vi.advanceTimersByTimeAsync(3000);
    await firstFailure;
    const stale = FakeWebSocket.latest();

    const second = client.call('session.status');
    await settle();
    const current = FakeWebSocket.latest();
    expect(current).not.toBe(stale);
    expect(stale.closedByClient).toBe(true);
    current.open();
    await settle();

    // The abandoned socket opens late, talks and closes: none of it counts.
    stale.open();
    stale.receive({ jsonrpc: '2.0', method: 'session.peer_connected' });
    stale.receive({ jsonrpc: '2.0', id: 1, result: 'from the stale socket' });
    stale.drop();
    current.receive({ jsonrpc: '2.0', method: 'session.peer_connected' });
    expect(seen).toEqual(['connected']);
    expect(client.ws).toBe(current);
    expect(client.pending.size).toBe(1);

    current.receive({ jsonrpc: '2.0', id: 1, result: 'fresh' });
    await expect(second).resolves.toBe('fresh');
  });
});

// Compile-time checks: a misspelt method, notification or parameter key
// does not build.
export function typeChecks() {
  // @ts-expect-error unknown method
  void rpcCall('session.stats');
  // @ts-expect-error misspelt parameter key
  void rpcCall('fs.setAccess', { acess: 'Full' });
  // @ts-expect-error not one of the three levels
  void rpcCall('fs.setAccess', { access: 'Write' });
  // @ts-expect-error unknown notification
  rpcSubscribe('session.peer_conected', () => {});
}

describe('telling views about the connection', () => {
  it('announces each open, a lost open connection and failed attempts, but not a failed opening as lost', async () => {
    const changes: string[] = [];
    client.onConnectionChange((change) => changes.push(change.state === 'failed' ? `failed: ${change.error}` : change.state));
    const socket = await connectedClient();
    socket.drop();
    await vi.advanceTimersByTimeAsync(1000);
    FakeWebSocket.latest().fail();
    await settle();
    host.handlers.start_daemon = () => Promise.reject('daemon exe not found');
    await vi.advanceTimersByTimeAsync(2000);
    expect(changes).toEqual(['open', 'lost', 'failed: Connection error', 'failed: daemon exe not found']);
  });

  // The page's own client lives as long as the page; tests start each case
  // afresh with it, and what one left under way must not reach the next.
  it('comes to nothing for an attempt under way when the test helper resets the page client', async () => {
    let answer: (endpoint: typeof ENDPOINT) => void = () => {};
    host.handlers.start_daemon = () => new Promise((resolve) => (answer = resolve));
    resetRpcClient();
    const changes: string[] = [];
    const stop = rpcClient.onConnectionChange((change) => changes.push(change.state));
    const early = rpcClient.call('ping').catch((error: unknown) => (error as Error).message);
    await settle();
    resetRpcClient();
    answer(ENDPOINT);
    await expect(early).resolves.toBe('Connection lost.');
    expect(FakeWebSocket.instances).toHaveLength(0);
    expect(rpcClient.ws).toBeNull();
    expect(changes).toEqual([]);

    host.handlers.start_daemon = () => ENDPOINT;
    void rpcClient.ensureConnected().catch(() => {});
    await settle();
    stop();
    resetRpcClient();
    expect(host.count('start_daemon')).toBe(2);
  });

  it('moves to a replaced daemon at once, and leaves a client that never connected alone', async () => {
    client.renew();
    await settle();
    expect(host.count('start_daemon')).toBe(0);

    const old = await connectedClient();
    client.renew();
    await settle();
    expect(host.count('start_daemon')).toBe(2);
    expect(old.closedByClient).toBe(true);
    expect(FakeWebSocket.instances).toHaveLength(2);
  });

  it('watches the deadlines of all waiting calls with one timer, which ends once none waits', async () => {
    const socket = await connectedClient();
    const calls = [client.call('ping'), client.call('session.status')];
    await settle();
    expect(vi.getTimerCount()).toBe(1);
    socket.receive({ jsonrpc: '2.0', id: 2, result: 'pong' });
    socket.receive({ jsonrpc: '2.0', id: 3, result: null });
    await Promise.all(calls);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(vi.getTimerCount()).toBe(0);
  });
});
