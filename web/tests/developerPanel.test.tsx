import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DeveloperPanel } from '../views/developerPanel';
import { advance, deferred } from './fakeDaemon';
import { hostFailure, installFakeHost } from './fakeHost';
import { DAEMON_KEEPS_STOPPING } from '../foundation/host';
import { FakeWebSocket } from './fakeWebSocket';
import { expectReleasedOnUnmount } from './releases';

const ENDPOINT = { Role: 'host', Url: 'ws://127.0.0.1:4321/rpc', Token: 'to ken', ProcessId: 4242, SchemaVersion: '1' };
const settle = () => advance(0);
const phase = () => screen.getByTestId('dev-phase').textContent;
const errorBox = () => screen.queryByTestId('dev-error')?.textContent;
let host: ReturnType<typeof installFakeHost>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('WebSocket', FakeWebSocket);
  FakeWebSocket.instances = [];
  host = installFakeHost({ start_daemon: () => ENDPOINT, stop_daemon: () => null });
});

// Answers the panel's next request on the socket.
function answer(socket: FakeWebSocket, reply: object) {
  const { id } = socket.sentFrames().at(-1)!;
  act(() => socket.receive({ jsonrpc: '2.0', id, ...reply }));
}

async function connected() {
  render(<DeveloperPanel />);
  await settle();
  const socket = FakeWebSocket.latest();
  act(() => socket.open());
  await settle();
  answer(socket, { result: { role: 'host', uptimeSeconds: 12.345 } });
  await settle();
  return socket;
}

describe('DeveloperPanel', () => {
  it('connects with its own socket and shows endpoint, role, uptime and round-trip', async () => {
    let now = 100;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const socket = await connected();
    expect(socket.url).toBe('ws://127.0.0.1:4321/rpc?token=to%20ken');
    expect(socket.sentFrames()).toEqual([
      { jsonrpc: '2.0', id: 1, method: 'getStatus' },
      { jsonrpc: '2.0', id: 2, method: 'ping' },
    ]);
    now = 100.456;
    answer(socket, { result: null });
    await settle();
    expect(phase()).toBe('Connected');
    for (const text of ['ws://127.0.0.1:4321/rpc', '4242', 'v1', 'host', '12.3 s', '0.46 ms']) expect(screen.getByText(text)).toBeTruthy();
    expect(document.body.textContent).not.toContain('to ken');
  });

  it('gives up after 3 s without an open socket', async () => {
    render(<DeveloperPanel />);
    await settle();
    act(() => FakeWebSocket.latest().onerror?.({}));
    expect(errorBox()).toBe('Connection error');
    await advance(3000);
    expect(phase()).toBe('Error');
    expect(errorBox()).toBe('Timed out establishing connection');
  });

  it('shows a daemon error to the first status request as code and message, and fails the phase', async () => {
    render(<DeveloperPanel />);
    await settle();
    const socket = FakeWebSocket.latest();
    act(() => socket.open());
    await settle();
    answer(socket, { error: { code: -32601, message: 'Method not found' } });
    await settle();
    expect(errorBox()).toBe('-32601: Method not found');
    expect(phase()).toBe('Error');
  });

  it('shows the shell refusing to start the daemon', async () => {
    host.handlers.start_daemon = () => {
      throw 'daemon executable not found';
    };
    render(<DeveloperPanel />);
    await settle();
    expect(errorBox()).toBe('daemon executable not found');
    expect(FakeWebSocket.instances).toHaveLength(0);
  });

  it('says when the shell gave up on a daemon that keeps stopping, and tries again when asked', async () => {
    const refusal = 'daemon keeps stopping (ended 3 times in a row; last: exit status 3)';
    host.handlers.start_daemon = () => Promise.reject(hostFailure(refusal, DAEMON_KEEPS_STOPPING));
    render(<DeveloperPanel />);
    await settle();
    expect(screen.getByText('The host service keeps stopping')).toBeTruthy();
    expect(screen.getByTestId('daemon-stopping-last').textContent).toBe('Last ended with exit status 3');
    host.handlers.retry_daemon = () => ENDPOINT;
    host.handlers.start_daemon = () => ENDPOINT;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await settle();
    act(() => FakeWebSocket.latest().open());
    await settle();
    expect(host.count('retry_daemon')).toBe(1);
    expect(phase()).toBe('Connected');
    expect(screen.queryByTestId('daemon-stopping')).toBeNull();
  });

  it('after "Stop service" clears both lists, stays connected, and a ping reads "Connection not open"', async () => {
    const socket = await connected();
    answer(socket, { result: null });
    fireEvent.click(screen.getByText('Stop service'));
    await settle();
    expect(socket.closedByClient).toBe(true);
    expect(host.count('stop_daemon')).toBe(1);
    expect(screen.queryByText('4242')).toBeNull();
    expect(screen.queryByText('12.3 s')).toBeNull();
    expect(phase()).toBe('Connected');
    fireEvent.click(screen.getByText('Check round-trip'));
    await settle();
    expect(errorBox()).toBe('Connection not open');
  });

  it('asks the host for the pairing windows and shows nothing of its refusal', async () => {
    await connected();
    fireEvent.click(screen.getByText('Open pairing window'));
    fireEvent.click(screen.getByText('Open pairing management'));
    await settle();
    expect(host.calls.filter((call) => call.command === 'show_window').map((call) => call.args.label)).toEqual(['pairing', 'pairing-mgmt']);
    expect(errorBox()).toBeUndefined();
  });

  // Mounts the panel and asks for a reconnection while its first socket is
  // still opening.
  async function reconnectedWhileConnecting() {
    render(<DeveloperPanel />);
    await settle();
    const earlier = FakeWebSocket.latest();
    fireEvent.click(screen.getByText('Reconnect'));
    await settle();
    return [earlier, FakeWebSocket.latest()];
  }

  it('on Reconnect while connecting abandons the earlier socket and keeps the newer time-out', async () => {
    const [earlier, newer] = await reconnectedWhileConnecting();
    expect(newer).not.toBe(earlier);
    expect(earlier.closedByClient).toBe(true);
    act(() => earlier.open());
    await settle();
    expect(phase()).toBe('Connecting');
    await advance(3000);
    expect(phase()).toBe('Error');
    expect(errorBox()).toBe('Timed out establishing connection');
  });

  it('on Reconnect while connecting goes on with the newer socket only', async () => {
    const [earlier, newer] = await reconnectedWhileConnecting();
    act(() => newer.open());
    await settle();
    answer(newer, { result: { role: 'host', uptimeSeconds: 1 } });
    await advance(5000);
    expect(phase()).toBe('Connected');
    expect(errorBox()).toBeUndefined();
    expect(earlier.sent).toEqual([]);
  });

  it('opens no socket when the page goes while the daemon is starting', async () => {
    const started = deferred();
    host.handlers.start_daemon = () => started.promise;
    const view = render(<DeveloperPanel />);
    await settle();
    view.unmount();
    started.resolve(ENDPOINT);
    await settle();
    expect(FakeWebSocket.instances).toHaveLength(0);
  });

  it('closes its socket when the page goes', async () => {
    const view = render(<DeveloperPanel />);
    await settle();
    const socket = FakeWebSocket.latest();
    view.unmount();
    expect(socket.closedByClient).toBe(true);
    expectReleasedOnUnmount(() => <DeveloperPanel />);
  });
});
