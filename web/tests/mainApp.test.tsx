import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toastStore } from '../foundation/toastStore';
import { MainApp } from '../main/mainApp';
import { followDaemonRespawns } from '../foundation/daemonConnection';
import { changeLanguage } from '../foundation/i18n';
import { PRESENCE_SETTLE_MS } from '../foundation/helperPresence';
import { advance, deferred } from './fakeDaemon';
import { installFakeDaemon } from './fakeDaemonSocket';
import { hostFailure } from './fakeHost';
import { DAEMON_KEEPS_STOPPING } from '../foundation/host';
import { FakeWebSocket } from './fakeWebSocket';
import { expectReleasedOnUnmount } from './releases';
import { PEER_COUNT_DRAW_INTERVAL_MS } from '../main/sessionStore';

const REGISTERED = { State: 'registered', SessionId: '123456789', Pin: '654321', PeerConnected: false };
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

beforeEach(() => {
  vi.useFakeTimers();
});

async function mount(answers: Parameters<typeof installFakeDaemon>[0] = {}, commands = {}) {
  const daemon = installFakeDaemon(
    { 'session.status': () => ({ State: 'Idle' }), 'session.start': () => REGISTERED, ...answers },
    { show_window: () => null, set_unattended_active: () => null, ...commands },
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

  it('reads monitors and the paired state and tells the tray', async () => {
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
    // The notice first: it is decided before the shell, on the history's
    // report, minimises main. The shell shows the indicator itself.
    expect(commands().slice(before)).toEqual(['notify_in_background', 'note_helper_connected']);

    const connected = commands().length;
    await advance(PRESENCE_SETTLE_MS);
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    // The shell brings main back for an attended session on the report.
    expect(commands().slice(connected)).toEqual(['notify_in_background', 'note_helper_disconnected']);
    expect(banner() !== null).toBe(endsSession);
    if (endsSession) expect(screen.getByText('Session ended')).toBeTruthy();

    // A second disconnection without a helper in between changes nothing.
    act(() => daemon.notify('session.started', REGISTERED));
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    expect(banner()).toBeNull();
  });

  // A display that places windows itself (Wayland) gets no indicator and the
  // shell keeps main up: it says a helper is connected and can end the session.
  it('shows the connected state and an end action while a helper is connected', async () => {
    const daemon = await mount({ 'session.status': () => REGISTERED, 'session.stop': () => null });
    expect(screen.queryByTestId('helper-connected')).toBeNull();
    act(() => daemon.notify('session.peer_connected'));
    await settle();
    expect(screen.getByTestId('helper-connected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'End session' }));
    await settle();
    expect(daemon.called('session.stop')).toBe(1);
    await advance(PRESENCE_SETTLE_MS);
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    expect(screen.queryByTestId('helper-connected')).toBeNull();
  });

  it('follows the paired state, and the tray opens pairing or the pairings to match', async () => {
    const daemon = await mount({ 'pairing.start': () => new Promise(() => {}), 'unattended.listAccess': () => ({ pairings: [] }) });
    const openedByTray = async () => {
      daemon.host.emit('pairing:manage-requested', null);
      await settle();
      const title = document.querySelector('[role="dialog"] h2')?.textContent;
      fireEvent.keyDown(document, { key: 'Escape' });
      await settle();
      return title;
    };
    expect(await openedByTray()).toBe('Pair host');
    act(() => daemon.notify('unattended.completed'));
    await settle();
    expect(await openedByTray()).toBe('Paired users');
    expect(screen.getByTitle('Manage pairings')).toBeTruthy();
    act(() => daemon.notify('host.unattended_revoked'));
    await settle();
    expect(screen.getByTitle('Pair host')).toBeTruthy();
    expect(daemon.host.calls.filter((c) => c.command === 'set_unattended_active').map((c) => c.args.active)).toEqual([false, true, false]);
  });

  it.each([
    ['turns it on and says so', true],
    ['finds it on already and says nothing', false],
  ])('starts with the desktop once unattended access is enabled: %s; revoking takes back what enabling added', async (_, turnedOn) => {
    toastStore.clear();
    const daemon = await mount({}, { autostart_with_unattended: ({ enabled }: { enabled?: boolean }) => enabled === true && turnedOn });
    const notice = () => screen.queryByText(/now starts when you log in/);
    expect(daemon.host.count('autostart_with_unattended')).toBe(0);
    act(() => daemon.notify('unattended.completed'));
    await settle();
    expect(notice() !== null).toBe(turnedOn);
    act(() => daemon.notify('unattended.revoked-local'));
    act(() => daemon.notify('host.unattended_revoked'));
    await settle();
    expect(daemon.host.calls.filter((c) => c.command === 'autostart_with_unattended').map((c) => c.args.enabled)).toEqual([true, false, false]);
  });

  it('says so when the desktop cannot be told to start it', async () => {
    toastStore.clear();
    const daemon = await mount({}, { autostart_with_unattended: () => Promise.reject('refused /home/anna/.config/autostart: a symbolic link') });
    act(() => daemon.notify('unattended.completed'));
    await settle();
    expect(screen.getByText('Qualmor Host could not set itself to start when you log in: refused /home/anna/.config/autostart: a symbolic link')).toBeTruthy();
  });
});

describe('MainApp and the helper count', () => {
  const badge = () => screen.queryByTestId('host-peer-count-badge');
  const later = () => advance(PEER_COUNT_DRAW_INTERVAL_MS);

  it('shows the count from two helpers on and ignores counts that are not numbers', async () => {
    const daemon = await mount();
    act(() => daemon.notify('host.peer_count_changed', { count: 1 }));
    expect(badge()).toBeNull();
    await later();
    act(() => daemon.notify('host.peer_count_changed', { count: 2 }));
    expect(badge()!.textContent).toBe('2 connected');
    expect(badge()!.title).toBe('2 clients are watching your screen right now');
    await later();
    act(() => daemon.notify('host.peer_count_changed', { count: '5' }));
    await later();
    expect(badge()!.textContent).toBe('2 connected');
  });

  it('draws a flood of counts a few times a second, ending on the last', async () => {
    const daemon = await mount();
    act(() => daemon.notify('host.peer_count_changed', { count: 2 }));
    expect(badge()!.textContent).toBe('2 connected');
    act(() => {
      for (let n = 3; n <= 2000; n += 1) daemon.notify('host.peer_count_changed', { count: n });
    });
    expect(badge()!.textContent).toBe('2 connected');
    await later();
    expect(badge()!.textContent).toBe('2000 connected');
  });

  it('announces a takeover in the language of the moment', async () => {
    toastStore.clear();
    const daemon = await mount();
    act(() => daemon.notify('host.primary_promoted'));
    await act(() => changeLanguage('de'));
    act(() => daemon.notify('host.primary_promoted'));
    expect(toastStore.getSnapshot().map((toast) => [toast.type, toast.message])).toEqual([
      ['info', 'Control taken over'],
      ['info', 'Steuerung wurde übernommen'],
    ]);
  });
});

// Each daemon knows only its own session: whatever ends a connection ends
// what main shows of it, and every new connection is read afresh.
describe('MainApp and its daemon connection', () => {
  const enrolledDaemon = {
    'unattended.status': () => ({ enrolled: true }),
    'monitor.list': () => ({ monitors: [{ index: 0, name: 'Wide', resolution: '3440×1440', isPrimary: true }] }),
  };
  const everythingRead = (daemon: Awaited<ReturnType<typeof mount>>) =>
    ['monitor.list', 'unattended.status', 'session.status'].map((method) => daemon.called(method));

  // Worded when shown: a language change in between neither leaves the old
  // wording up nor keeps the notice from going when the daemon answers.
  it.each([
    ['en' as const, 'en' as const, 'The background service is not responding.'],
    ['en' as const, 'de' as const, 'Der Hintergrunddienst reagiert nicht.'],
    ['de' as const, 'en' as const, 'The background service is not responding.'],
  ])('takes a silent daemon\'s credentials off the screen and says why (%s, then %s) until it answers again', async (before, language, text) => {
    await changeLanguage(before);
    const daemon = await mount();
    expect(shownId()).toContain('123 456 789');
    act(() => daemon.host.emit('daemon-responding', false));
    await act(() => changeLanguage(language));
    expect(screen.getByTestId('session-lost-detail').textContent).toBe(text);
    expect(shownId()).toBeUndefined();
    act(() => daemon.host.emit('daemon-responding', true));
    expect(banner()).toBeNull();
    expect(shownId()).toContain('123 456 789');
  });

  it.each([
    ['the shell replaced the daemon', () => window.__qualmorHost!],
    ['the connection dropped', null],
  ])('%s: main reads everything again and starts a session', async (_, respawn) => {
    let sessionId = '111111111';
    const daemon = await mount({ ...enrolledDaemon, 'session.start': () => ({ ...REGISTERED, SessionId: sessionId }) });
    const stopFollowing = await followDaemonRespawns();
    expect(everythingRead(daemon)).toEqual([1, 1, 1]);
    expect(shownId()).toContain('111 111 111');

    sessionId = '222222222';
    if (respawn) {
      daemon.host.emit('daemon-respawned', null);
    } else {
      act(() => FakeWebSocket.latest().drop());
      // Off the screen at once, before any reconnection.
      expect(shownId()).toContain('—————————');
      expect(screen.getByText('No relay connection')).toBeTruthy();
      await advance(1000);
    }
    await settle();
    expect(everythingRead(daemon)).toEqual([2, 2, 2]);
    expect(daemon.called('session.start')).toBe(2);
    expect(shownId()).toContain('222 222 222');
    expect(screen.getByText('Paired')).toBeTruthy();
    expect(screen.getByText('3440×1440')).toBeTruthy();
    stopFollowing();
  });

  it('a daemon lost with a helper connected ends the helper in the shell, which brings main back', async () => {
    const daemon = await mount({});
    act(() => daemon.notify('session.peer_connected'));
    await settle();
    act(() => FakeWebSocket.latest().drop());
    await settle();
    // The connection history, and with it the shell, hears why the helper went.
    expect(daemon.host.calls.filter((c) => c.command === 'note_helper_disconnected').map((c) => c.args.reason)).toEqual(['daemonLost']);
  });

  it('a daemon that cannot be brought back leaves the banner with the reason and nothing claimed active', async () => {
    const daemon = await mount(enrolledDaemon);
    expect(screen.getByText('Paired')).toBeTruthy();
    daemon.host.handlers.start_daemon = () => Promise.reject('daemon exe not found');
    act(() => FakeWebSocket.latest().drop());
    await advance(1000);
    expect(banner()).not.toBeNull();
    expect(screen.getByText('Session ended')).toBeTruthy();
    expect(screen.queryByText('Paired')).toBeNull();
    expect(daemon.host.calls.filter((c) => c.command === 'set_unattended_active').at(-1)?.args.active).toBe(false);
  });

  it.each([
    ['never had a session', false, 'Session could not be started', 'relay unreachable'],
    ['had one before', true, 'Session ended', null],
  ])('a start that fails when main %s', async (_, hadOne, title, detail) => {
    let start = () => (hadOne ? REGISTERED : { State: 'error', Message: 'relay unreachable' });
    const daemon = await mount({ 'session.start': () => start() });
    start = () => ({ State: 'error', Message: 'relay unreachable' });
    if (hadOne) {
      act(() => daemon.notify('session.error', { message: 'relay unreachable' }));
      await settle();
    }
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.queryByTestId('session-lost-detail')?.textContent ?? null).toBe(detail);
  });
});

describe('a daemon that keeps stopping', () => {
  const refusal = (last: string) =>
    hostFailure(`daemon keeps stopping (ended 3 times in a row; last: ${last})`, DAEMON_KEEPS_STOPPING);
  const notice = () => screen.queryByTestId('daemon-stopping');

  it.each([
    ['en' as const, 'exit status 0', 'The host service keeps stopping', 'Last ended with exit status 0', 'Try again'],
    ['de' as const, 'signal 9 (SIGKILL)', 'Der Host-Dienst beendet sich immer wieder', 'Zuletzt beendet durch Signal 9 (SIGKILL)', 'Erneut versuchen'],
  ])('says so in %s with how it last ended, shows no credentials, starts nothing more and tries again when asked', async (language, last, title, detail, button) => {
    await changeLanguage(language);
    const daemon = await mount();
    const stopFollowing = await followDaemonRespawns();
    expect(shownId()).toContain('123 456 789');
    daemon.host.handlers.start_daemon = () => Promise.reject(refusal(last));
    act(() => FakeWebSocket.latest().drop());
    await advance(120_000);
    expect(daemon.host.count('start_daemon')).toBe(2);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByTestId('daemon-stopping-last').textContent).toBe(detail);
    expect(shownId()).toBeUndefined();
    expect(banner()).toBeNull();

    const endpoint = { Role: 'host', Url: 'ws://127.0.0.1:1/rpc', Token: 't', ProcessId: 2, SchemaVersion: '1' };
    daemon.host.handlers.retry_daemon = () => {
      daemon.host.handlers.start_daemon = () => endpoint;
      daemon.host.emit('daemon-respawned', null);
      return endpoint;
    };
    fireEvent.click(screen.getByRole('button', { name: new RegExp(button) }));
    await settle();
    await settle();
    expect(daemon.host.count('retry_daemon')).toBe(1);
    expect(notice()).toBeNull();
    expect(shownId()).toContain('123 456 789');
    stopFollowing();
  });

  it('keeps saying so when trying again fails the same way', async () => {
    const daemon = await mount();
    daemon.host.handlers.start_daemon = () => Promise.reject(refusal('exit status 1'));
    act(() => FakeWebSocket.latest().drop());
    await settle();
    daemon.host.handlers.retry_daemon = () => Promise.reject(refusal('exit status 2'));
    fireEvent.click(screen.getByRole('button', { name: /Try again/ }));
    await settle();
    expect(screen.getByTestId('daemon-stopping-last').textContent).toBe('Last ended with exit status 2');
    expect(daemon.host.count('start_daemon')).toBe(2);
  });

  // The splash can still bring a daemon up after the main page's own start
  // failed: main follows it and shows no failure for a start that succeeded.
  it('follows a daemon brought up elsewhere after its own start failed', async () => {
    const daemon = installFakeDaemon(
      { 'session.status': () => ({ State: 'Idle' }), 'session.start': () => REGISTERED },
      { show_window: () => null, set_unattended_active: () => null, start_daemon: () => Promise.reject('daemon did not write endpoint file within 8s') },
    );
    const stopFollowing = await followDaemonRespawns();
    render(<MainApp />);
    await settle();
    expect(banner()).not.toBeNull();
    daemon.host.handlers.start_daemon = () => ({ Role: 'host', Url: 'ws://127.0.0.1:1/rpc', Token: 't', ProcessId: 3, SchemaVersion: '1' });
    daemon.host.emit('daemon-respawned', null);
    await settle();
    await settle();
    expect(banner()).toBeNull();
    expect(shownId()).toContain('123 456 789');
    stopFollowing();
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

// A page that has gone asks the daemon nothing more: a status answered late
// starts no session for nobody.
it('starts no session once unmounted while the daemon is read', async () => {
  const status = deferred();
  const daemon = installFakeDaemon({ 'session.status': () => status.promise, 'session.start': () => REGISTERED }, { set_unattended_active: () => null });
  const view = render(<MainApp />);
  await settle();
  expect(daemon.called('session.status')).toBe(1);
  view.unmount();
  status.resolve({ State: 'Idle' });
  await settle();
  expect(daemon.called('session.start')).toBe(0);
});

it('gives back everything it took when unmounted', () => {
  installFakeDaemon();
  expectReleasedOnUnmount(() => <MainApp />);
});
