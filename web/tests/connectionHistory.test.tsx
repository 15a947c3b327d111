import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PRESENCE_SETTLE_MS } from '../foundation/helperPresence';
import type { ConnectionEntry } from '../foundation/host';
import { changeLanguage, t } from '../foundation/i18n';
import { MainApp } from '../main/mainApp';
import { ConnectionHistoryDialog, formatHistoryForCopy } from '../views/connectionHistoryDialog';
import { installFakeDaemon } from './fakeDaemonSocket';
import { installFakeHost } from './fakeHost';

const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const at = (text: string) => new Date(text).getTime();

const ENTRIES: ConnectionEntry[] = [
  { startedAt: at('2026-12-16T19:05:00'), endedAt: null, durationMs: null, sessionId: '111222333', unattended: true, endReason: null },
  { startedAt: at('2026-12-15T08:30:00'), endedAt: at('2026-12-15T09:32:05'), durationMs: 3_725_000, sessionId: '444555666', unattended: false, endReason: 'endSession' },
  { startedAt: at('2026-03-01T23:59:00'), endedAt: at('2026-03-02T00:00:42'), durationMs: 42_000, sessionId: '', unattended: false, endReason: 'programStopped' },
];

describe('reporting helpers to the shell', () => {
  beforeEach(() => vi.useFakeTimers());

  it('notes arrival with the session and paired state, and the departure, each with a notice in the page language', async () => {
    const daemon = installFakeDaemon(
      {
        'session.status': () => ({ State: 'registered', SessionId: '123456789', Pin: '654321', PeerConnected: false }),
        'unattended.status': () => ({ enrolled: true }),
      },
      {
        set_unattended_active: () => null,
        check_mac_permissions: () => ({ os: 'linux', screenRecording: true, accessibility: true, allGranted: true }),
        show_window: () => null,
        note_helper_connected: () => null, note_helper_disconnected: () => null, notify_in_background: () => true },
    );
    render(<MainApp />);
    await settle();
    await changeLanguage('de');
    act(() => daemon.notify('session.peer_connected'));
    act(() => daemon.notify('session.peer_disconnected'));
    // A helper gone at once is told of when the news has settled.
    await act(async () => void (await vi.advanceTimersByTimeAsync(PRESENCE_SETTLE_MS)));
    const calls = daemon.host.calls.filter((c) => /^note_|^notify_/.test(c.command));
    expect(calls).toEqual([
      { command: 'notify_in_background', args: { title: 'Ein Helfer hat sich verbunden', body: t('history.notice.connectedBody') } },
      { command: 'note_helper_connected', args: { sessionId: '123456789', unattended: true } },
      { command: 'notify_in_background', args: { title: 'Der Helfer hat getrennt', body: t('history.notice.leftBody') } },
      { command: 'note_helper_disconnected', args: { reason: 'helperLeft' } },
    ]);
  });
});

describe('ConnectionHistoryDialog', () => {
  function open(list: () => unknown = () => ENTRIES) {
    let cleared = 0;
    const host = installFakeHost({
      list_connection_history: () => (cleared ? [] : list()),
      clear_connection_history: () => void cleared++,
    });
    render(<ConnectionHistoryDialog open onClose={() => {}} />);
    return { host, cleared: () => cleared };
  }

  it('lists connections as given, newest first, with local time, duration, access and end', async () => {
    open();
    const rows = (await screen.findAllByRole('row')).slice(1).map((row) => within(row).getAllByRole('cell').map((cell) => cell.textContent));
    expect(rows).toEqual([
      ['16.12.2026 19:05Session 111222333', '', 'Unattended', 'Connected now'],
      ['15.12.2026 08:30Session 444555666', '1:02:05', 'Attended', '“End session” on this computer'],
      ['01.03.2026 23:59', '0:42', 'Attended', 'Program stopped'],
    ]);
    expect(screen.getByRole('dialog', { name: 'Connection history' })).toBeTruthy();
  });

  it('copies one line per connection', () => {
    expect(formatHistoryForCopy(ENTRIES, t).split('\n')).toEqual([
      '16.12.2026 19:05 · Unattended · Connected now · Session 111222333',
      '15.12.2026 08:30 · 1:02:05 · Attended · “End session” on this computer · Session 444555666',
      '01.03.2026 23:59 · 0:42 · Attended · Program stopped',
    ]);
  });

  it('clears only after a confirmation, and Cancel keeps everything', async () => {
    const { cleared } = open();
    await screen.findAllByRole('row');
    fireEvent.click(screen.getByRole('button', { name: 'Clear history' }));
    expect(screen.getByText('Delete every recorded connection? This cannot be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(cleared()).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Clear history' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('No connections recorded yet.')).toBeTruthy();
    expect(cleared()).toBe(1);
  });

  it('says so when the shell cannot read the history', async () => {
    open(() => {
      throw 'cannot open /state/connections.jsonl: Permission denied';
    });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The history could not be read: cannot open /state/connections.jsonl: Permission denied',
    );
  });
});
