import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MainApp } from '../main/mainApp';
import { installFakeDaemon } from './fakeDaemonSocket';
import { expectReleasedOnUnmount } from './releases';

const REGISTERED = { State: 'registered', SessionId: '123456789', Pin: '654321', PeerConnected: false };
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

beforeEach(() => {
  vi.useFakeTimers();
});

async function mount(answers: Parameters<typeof installFakeDaemon>[0] = {}, commands = {}) {
  const daemon = installFakeDaemon(
    { 'session.status': () => ({ State: 'Idle' }), 'session.start': () => REGISTERED, ...answers },
    { hide_window: () => null, show_window: () => null, set_unattended_active: () => null, ...commands },
  );
  render(<MainApp />);
  await settle();
  return daemon;
}

const banner = () => screen.queryByTestId('session-lost');
const shownId = () => screen.queryByTestId('session-id')?.textContent;

describe('MainApp at mount', () => {
  it.each([
    ['a registered start', { State: 'Idle' }, REGISTERED, 1, 'card'],
    ['a start answered with state error', { State: 'Idle' }, { State: 'error' }, 1, 'banner'],
    ['a start answer without State', undefined, { success: false, message: 'busy' }, 1, 'placeholders'],
    ['a failed start', undefined, () => { throw 'no relay'; }, 1, 'banner'],
    ['a status already registered', REGISTERED, REGISTERED, 0, 'card'],
    ['a status in error', { State: 'error', Message: 'relay down' }, REGISTERED, 0, 'placeholders'],
  ] as const)('%s', async (_, status, start, starts, shown) => {
    const daemon = await mount({
      'session.status': () => status,
      'session.start': typeof start === 'function' ? start : () => start,
    });
    expect(daemon.called('session.start')).toBe(starts);
    expect(banner() !== null).toBe(shown === 'banner');
    if (shown === 'card') expect(shownId()).toContain('123 456 789');
    if (shown === 'placeholders') expect(shownId()).toContain('—————————');
  });

  it('reads monitors and the paired state, hides the indicator and tells the tray', async () => {
    const daemon = await mount({
      'monitor.list': () => ({
        monitors: [
          { index: 0, name: 'Left', resolution: '1280×1024', isPrimary: false },
          { index: 1, name: 'Right', resolution: '2560×1440', isPrimary: true },
        ],
      }),
      'unattended.status': () => ({ enrolled: true }),
    });
    expect((screen.getByRole('combobox') as HTMLSelectElement).value).toBe('1');
    expect(screen.getByText('2560×1440')).toBeTruthy();
    expect(daemon.host.calls.filter((c) => c.command === 'hide_window')[0].args).toEqual({ label: 'connected-indicator' });
    expect(daemon.host.calls.filter((c) => c.command === 'set_unattended_active').map((c) => c.args.active)).toEqual([false, true]);
    expect(screen.getByText('Paired')).toBeTruthy();
  });
});

describe('MainApp notifications', () => {
  it('takes credentials only when both are there, and a started session clears the banner', async () => {
    const daemon = await mount({ 'session.start': () => ({ State: 'registered' }) });
    act(() => daemon.notify('session.credentials_ready', { sessionId: '111222333', pin: '' }));
    expect(shownId()).toContain('—————————');
    act(() => daemon.notify('session.credentials_ready', { sessionId: '111222333', pin: '999888' }));
    expect(shownId()).toContain('111 222 333');
    expect(screen.getByTestId('pin').textContent).toContain('999 888');
    act(() => daemon.notify('session.refreshed', { pin: '' }));
    act(() => daemon.notify('session.refreshed', { pin: '121212' }));
    expect(screen.getByTestId('pin').textContent).toContain('121 212');

    act(() => daemon.notify('session.error', {}));
    expect(banner()).not.toBeNull();
    expect(screen.getByText('No relay connection')).toBeTruthy();
    act(() => daemon.notify('session.started', REGISTERED));
    expect(banner()).toBeNull();
    expect(screen.getByText('Connected to relay server')).toBeTruthy();
  });

  it.each([
    ['attended', false, true],
    ['unattended', true, false],
  ])('a helper leaving an %s session', async (_, enrolled, endsSession) => {
    const daemon = await mount(
      { 'unattended.status': () => ({ enrolled }), 'session.status': () => REGISTERED },
      {
        show_connected_indicator_pinned: () => null,
        check_mac_permissions: () => ({ os: 'linux', screenRecording: true, accessibility: true, allGranted: true }),
        minimize_window: () => null,
        note_helper_connected: () => null,
        note_helper_disconnected: () => null,
        notify_in_background: () => true,
      },
    );
    // The permission gate's restart of the daemon after mounting is over
    // long before a helper comes.
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    const commands = () => daemon.host.calls.map((c) => `${c.command}${c.args.label ? ` ${c.args.label}` : ''}`);
    const before = commands().length;
    act(() => daemon.notify('session.peer_connected'));
    await settle();
    // The history and the notice come first: the notice is decided before
    // the main window is minimised.
    expect(commands().slice(before)).toEqual([
      'note_helper_connected',
      'notify_in_background',
      'show_connected_indicator_pinned',
      'check_mac_permissions',
      'minimize_window main',
    ]);

    const connected = commands().length;
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    expect(commands().slice(connected)).toEqual([
      'note_helper_disconnected',
      'notify_in_background',
      'hide_window connected-indicator',
      ...(endsSession ? ['show_window main'] : []),
    ]);
    expect(banner() !== null).toBe(endsSession);
    if (endsSession) expect(screen.getByText('Session ended')).toBeTruthy();

    // A second disconnection without a helper in between changes nothing.
    act(() => daemon.notify('session.started', REGISTERED));
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    expect(banner()).toBeNull();
  });

  it('keeps the window up for the permission gate on macOS and goes on after failures', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let permissions: unknown = { os: 'macos', screenRecording: false, accessibility: true, allGranted: false };
    const daemon = await mount(
      {},
      {
        show_connected_indicator_pinned: () => Promise.reject('no indicator'),
        check_mac_permissions: () => permissions,
        minimize_window: () => null,
      },
    );
    act(() => daemon.notify('session.peer_connected'));
    await settle();
    expect(daemon.host.count('minimize_window')).toBe(0);
    expect(warn).toHaveBeenCalledWith('[indicator] show pinned failed:', 'no indicator');

    permissions = Promise.reject('denied');
    act(() => daemon.notify('session.peer_connected'));
    await settle();
    expect(warn).toHaveBeenCalledWith('[main-window] permission check failed:', 'denied');
    expect(daemon.host.count('minimize_window')).toBe(1);
    warn.mockRestore();
  });

  it('follows the paired state and starts a new session after the daemon was replaced', async () => {
    const daemon = await mount();
    act(() => daemon.notify('unattended.completed'));
    await settle();
    expect(screen.getByTitle('Manage pairings')).toBeTruthy();
    act(() => daemon.notify('host.unattended_revoked'));
    await settle();
    expect(screen.getByTitle('Pair host')).toBeTruthy();
    expect(daemon.host.calls.filter((c) => c.command === 'set_unattended_active').map((c) => c.args.active)).toEqual([false, true, false]);

    const starts = daemon.called('session.start');
    daemon.host.emit('daemon-respawned', null);
    await settle();
    expect(daemon.called('session.start')).toBe(starts + 1);
  });
});

describe('starting a session by hand', () => {
  it.each([
    ['an answer with a state', () => REGISTERED, false],
    ['a refusal without a state', () => ({ success: false }), true],
    ['a failure', () => { throw 'relay unreachable'; }, true],
  ])('%s', async (_, answer, stillLost) => {
    let start: (params: unknown) => unknown = () => ({ State: 'error', Message: 'no relay' });
    const daemon = await mount({ 'session.start': (params) => start(params) });
    expect(banner()).not.toBeNull();
    let release!: () => void;
    start = () => new Promise<void>((done) => (release = done)).then(() => answer());
    fireEvent.click(screen.getByRole('button', { name: /Start new session/ }));
    await settle();
    const busy = screen.getByRole('button', { name: /Starting session/ }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    release();
    await settle();
    expect(daemon.called('session.start')).toBe(2);
    expect(banner() !== null).toBe(stillLost);
    if (stillLost) expect(screen.getByRole('button', { name: /Start new session/ })).toBeTruthy();
  });
});

it('gives back everything it took when unmounted', () => {
  installFakeDaemon();
  expectReleasedOnUnmount(() => <MainApp />);
});
