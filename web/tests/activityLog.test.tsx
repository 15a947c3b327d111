import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { rpcClient } from '../foundation/rpc';
import { ActivityLogPanel, formatLogForCopy, LOG_DRAW_INTERVAL_MS } from '../main/activityLog';
import { MainFooter } from '../main/mainFooter';
import { expectReleasedOnUnmount } from './releases';

const notify = (method: string, params?: unknown) => act(() => rpcClient.dispatchNotification({ method, params }));
const rows = () => [...screen.getByRole('log').children].map((row) => [...row.children].map((cell) => cell.textContent));

describe('activity log lines', () => {
  it.each([
    ['session.started', {}, 'SUCCESS', 'Session registered (relay ready)'],
    ['session.refreshed', { pin: '123456' }, 'INFO', 'PIN refreshed (123456)'],
    ['session.refreshed', undefined, 'INFO', 'PIN refreshed (—)'],
    ['session.peer_connected', undefined, 'SUCCESS', 'Peer connected'],
    ['session.peer_disconnected', undefined, 'WARN', 'Peer disconnected'],
    ['session.peer_candidates', { candidates: [1, 2, 3] }, 'INFO', 'Received peer candidates (3)'],
    ['session.peer_candidates', {}, 'INFO', 'Received peer candidates (0)'],
    ['session.peer_ready', undefined, 'INFO', 'Peer ready — connecting'],
    ['session.punch_now', { endpoints: [] }, 'INFO', 'Establishing direct connection'],
    ['session.stopped', {}, 'INFO', 'Session ended'],
    ['session.error', { message: 'relay refused' }, 'ERROR', 'Error: relay refused'],
    ['session.error', undefined, 'ERROR', 'Error: unknown'],
    ['capture.started', { fps: 30 }, 'SUCCESS', 'Capture started (30 fps)'],
    ['capture.started', undefined, 'SUCCESS', 'Capture started (? fps)'],
    ['capture.stopped', undefined, 'INFO', 'Capture stopped'],
    ['capture.network_profile', { classification: 'lan', natType: 'open', burstBudget: 64 }, 'INFO', 'Network profile: lan (NAT=open, budget=64 tiles)'],
    ['capture.network_profile', {}, 'INFO', 'Network profile: ? (NAT=?, budget=? tiles)'],
    ['capture.network_profile', undefined, 'INFO', 'capture.network_profile'],
    ['capture.keyframe_requested', { source: 'peer' }, 'INFO', 'Keyframe requested (peer)'],
    ['capture.tile_request', { requestedCount: 4, frameNumber: 17 }, 'INFO', 'Tile resend: 4 tiles for frame #17'],
    ['capture.tile_request', undefined, 'INFO', 'capture.tile_request'],
    ['capture.latency_feedback', { rttMs: 12.6, oldFps: 30, newFps: 24 }, 'INFO', 'Latency 13 ms → fps 30→24'],
    ['capture.latency_feedback', {}, 'INFO', 'Latency ? ms → fps ?→?'],
    ['capture.latency_feedback', { rttMs: '12' }, 'INFO', 'capture.latency_feedback'],
    ['capture.latency_feedback', undefined, 'INFO', 'capture.latency_feedback'],
    ['capture.error', { message: 'no display' }, 'ERROR', 'Capture error: no display'],
    ['pairing.started', { deviceName: 'Desk PC' }, 'INFO', 'Pairing started (Desk PC)'],
    ['pairing.started', { deviceName: '' }, 'INFO', 'Pairing started'],
    ['pairing.completed', undefined, 'SUCCESS', 'Pairing completed'],
    ['pairing.expired', { reason: 'timeout' }, 'WARN', 'Pairing expired'],
    ['pairing.failed', {}, 'ERROR', 'Pairing failed: unknown'],
  ])('%s %j → %s %s', (method, params, level, text) => {
    render(<ActivityLogPanel />);
    notify(method, params);
    const [[time, shownLevel, shownText]] = rows();
    expect(time).toMatch(/^\d\d:\d\d:\d\d$/);
    expect(shownLevel).toBe(level.padEnd(7));
    // What the daemon sent is isolated for direction (below); read as text.
    expect(shownText!.replace(/[\u2068\u2069]/g, '')).toBe(text);
  });

  it('isolates what the daemon sent, so its direction stays inside it', () => {
    render(<ActivityLogPanel />);
    notify('capture.network_profile', { classification: 'wifi\u202e', natType: 'open', burstBudget: 64 });
    expect(rows()[0][2]).toBe('Network profile: \u2068wifi\u202e\u2069 (NAT=\u2068open\u2069, budget=\u206864\u2069 tiles)');
  });
});

describe('ActivityLogPanel', () => {
  it('keeps the last 500 entries and copies them oldest first', async () => {
    const clipboard: string[] = [];
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: async (text: string) => void clipboard.push(text) } });
    vi.useFakeTimers();
    render(<ActivityLogPanel />);
    expect(screen.getByText('No activity yet — events will appear here as they happen.')).toBeTruthy();
    act(() => {
      for (let n = 1; n <= 501; n += 1) rpcClient.dispatchNotification({ method: 'pairing.started', params: { deviceName: `d${n}` } });
    });
    // The first line at once, the flood behind it in one go.
    expect(rows()).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(LOG_DRAW_INTERVAL_MS)));
    vi.useRealTimers();
    expect(rows()).toHaveLength(500);
    expect(rows()[0][2]).toBe('Pairing started (\u2068d2\u2069)');
    expect(screen.getByRole('heading').textContent).toBe('Activity log (500)');

    fireEvent.click(screen.getByRole('button', { name: 'Copy to clipboard' }));
    await act(() => Promise.resolve());
    const lines = clipboard[0].split('\n');
    expect(lines).toHaveLength(500);
    expect(lines[0]).toMatch(/^\d\d:\d\d:\d\d \[INFO\] Pairing started \(\u2068d2\u2069\)$/);

    fireEvent.click(screen.getByRole('button', { name: 'Clear log' }));
    expect(screen.getByRole('heading').textContent).toBe('Activity log');
  });

  it('writes the time as a 24-hour clock and the level in capitals', () => {
    const ts = new Date(2026, 3, 12, 14, 3, 7).getTime();
    expect(formatLogForCopy([{ ts, level: 'warn', text: 'Peer disconnected' }, { ts: ts + 3_600_000 * 10, level: 'info', text: 'x' }])).toBe(
      '14:03:07 [WARN] Peer disconnected\n00:03:07 [INFO] x',
    );
  });

  it('keeps old lines in their language and writes new ones in the new language', async () => {
    render(<ActivityLogPanel />);
    notify('session.peer_connected');
    await act(() => changeLanguage('de'));
    notify('session.peer_connected');
    expect(rows().map((row) => row[2])).toEqual(['Peer connected', 'Peer verbunden']);
    // The handlers were renewed, not added to.
    expect(rpcClient.subscribers.get('session.peer_connected')?.size).toBe(1);
  });

  it('records nothing while closed and starts empty when opened again', () => {
    const view = render(<ActivityLogPanel />);
    notify('session.peer_connected');
    view.unmount();
    notify('session.peer_disconnected');
    render(<ActivityLogPanel />);
    expect(screen.queryAllByText(/Peer/)).toEqual([]);
  });

  it('gives back its subscriptions', () => {
    vi.useFakeTimers();
    expectReleasedOnUnmount(() => <ActivityLogPanel />);
    vi.useRealTimers();
  });
});

describe('MainFooter', () => {
  it.each([
    [true, false, 'Connected to relay server', 'Open log', 'Log'],
    [false, true, 'No relay connection', 'Close log', ''],
  ])('relay %s, log open %s', (relayConnected, logOpen, relayText, toggleName, toggleText) => {
    const onToggleLog = vi.fn();
    render(<MainFooter relayConnected={relayConnected} logOpen={logOpen} onToggleLog={onToggleLog} />);
    // A status region, so a screen reader hears it and hears it change.
    expect(screen.getByRole('status').textContent).toBe(relayText);
    expect(screen.getByTestId('relay-dot').getAttribute('class')).toContain(relayConnected ? 'bg-success' : 'bg-danger');
    const toggle = screen.getByRole('button', { name: toggleName });
    expect(toggle.textContent).toBe(toggleText);
    fireEvent.click(toggle);
    expect(onToggleLog).toHaveBeenCalledTimes(1);
  });
});
