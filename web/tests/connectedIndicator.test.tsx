import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { ConnectedIndicatorView } from '../views/connectedIndicator';
import { advance, deferred, fakeDaemon } from './fakeDaemon';
import { installFakeDaemon } from './fakeDaemonSocket';
import { FakeWebSocket } from './fakeWebSocket';
import { expectReleasedOnUnmount } from './releases';

const START = new Date('2026-04-12T10:00:00Z').getTime();
const settle = () => advance(0);
const timer = () => screen.getByTestId('indicator-timer').textContent;
const dotDim = () => screen.getByTestId('indicator-dot').classList.contains('opacity-60');
const panel = () => screen.getByTestId('indicator-panel');
const COLLAPSED = /^Remote support active for /;
let daemon: ReturnType<typeof installFakeDaemon>;
let host: ReturnType<typeof installFakeDaemon>['host'];
const commands = () => host.calls.filter((call) => call.command !== 'start_daemon');

// The daemon behind the page's own RPC client: notifications reach the view
// only over a connection the page opened.
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  daemon = installFakeDaemon(
    {},
    { slide_connected_indicator: () => null, show_window: () => null, note_helper_disconnected: () => null, note_end_session_outcome: () => null },
  );
  host = daemon.host;
});

describe('the connection timer', () => {
  it('counts minutes and seconds without an hours field, and blinks the dot with the seconds', async () => {
    render(<ConnectedIndicatorView />);
    expect(timer()).toBe('00:00');
    expect(dotDim()).toBe(false);
    await advance(1000);
    expect(dotDim()).toBe(true);
    await advance(60_000);
    expect(timer()).toBe('01:01');
    await advance(6000_000 - 61_000);
    expect(timer()).toBe('100:00');
  });

  it('counts the seconds that pass whatever the wall clock does', async () => {
    render(<ConnectedIndicatorView />);
    vi.setSystemTime(START - 3600_000);
    await advance(1000);
    expect(timer()).toBe('00:01');
    vi.setSystemTime(START + 86_400_000);
    await advance(1000);
    expect(timer()).toBe('00:02');
  });

  it('stands still while the window is hidden and catches up when it shows', async () => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    render(<ConnectedIndicatorView />);
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    const ticking = vi.getTimerCount();
    await advance(65_000);
    expect(timer()).toBe('00:00');
    visibility.mockReturnValue('visible');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(timer()).toBe('01:05');
    expect(vi.getTimerCount()).toBe(ticking + 1);
  });

  it('starts again at 00:00 at every helper connection, from the first one on', async () => {
    render(<ConnectedIndicatorView />);
    await advance(5000 + 1000 * 60 * 3);
    act(() => daemon.notify('session.peer_connected'));
    expect(timer()).toBe('00:00');
    expect(dotDim()).toBe(false);
    await advance(65_000);
    act(() => FakeWebSocket.latest().drop());
    await advance(1000);
    act(() => daemon.notify('session.peer_connected'));
    expect(timer()).toBe('00:00');
  });
});

describe('the controls', () => {
  it('sends each toggle with the state it produced and switches labels and panel', async () => {
    render(<ConnectedIndicatorView />);
    const tab = screen.getByRole('button', { name: COLLAPSED });
    expect(tab.title).toBe('Remote support — click for details');
    fireEvent.click(tab);
    expect(tab.getAttribute('aria-label')).toBe('Collapse panel');
    expect(tab.title).toBe('Collapse');
    expect(tab.nextElementSibling!.classList.contains('opacity-100')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Close details' }));
    expect(tab.nextElementSibling!.classList.contains('opacity-0')).toBe(true);
    expect(commands().map((call) => call.args)).toEqual([{ expanded: true }, { expanded: false }]);
  });

  it('ignores a failed slide: the panel stays in its new state', async () => {
    host.handlers.slide_connected_indicator = () => {
      throw 'window not found';
    };
    render(<ConnectedIndicatorView />);
    fireEvent.click(screen.getByRole('button', { name: COLLAPSED }));
    await settle();
    expect(screen.getByRole('button', { name: 'Collapse panel' })).toBeTruthy();
    expect(panel().inert).toBe(false);
  });

  it.each([
    ['confirms', true],
    ['fails', false],
  ])('End session is noted before session.stop, and its outcome once the daemon %s it', async (_, confirmed) => {
    const stop = deferred();
    fakeDaemon({ 'session.stop': () => stop.promise });
    render(<ConnectedIndicatorView />);
    fireEvent.click(screen.getByText('End session'));
    await settle();
    // Noted before the stop, whose helper-left notice must not name the end.
    expect(commands().map((call) => call.command)).toEqual(['note_helper_disconnected']);
    expect(host.calls).toContainEqual({ command: 'note_helper_disconnected', args: { reason: 'endSession' } });
    if (confirmed) stop.resolve(null);
    else stop.reject(new Error('Background service request timed out'));
    await settle();
    expect(commands().at(-1)).toEqual({ command: 'note_end_session_outcome', args: { confirmed } });
    // The shell shows and hides the window itself.
    expect(host.count('hide_window')).toBe(0);
  });

  it('says the state is unknown while the daemon does not answer, and End session then ends the daemon', async () => {
    host.handlers.stop_daemon = () => null;
    const { container } = render(<ConnectedIndicatorView />);
    // Both status dots, the tab's and the panel's, by their look.
    const dots = () => [...container.querySelectorAll('span.rounded-full')].map((dot) => (dot.classList.contains('bg-success') ? 'good' : dot.classList.contains('bg-warning') ? 'unsure' : 'other'));
    await settle();
    expect(dots()).toEqual(['good', 'good']);
    act(() => host.emit('daemon-responding', false));
    await advance(5000);
    expect(timer()).toBe('--:--');
    expect(screen.getAllByText('Connection state unknown')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Connection state unknown' })).toBeTruthy();
    expect(dots()).toEqual(['unsure', 'unsure']);
    act(() => host.emit('daemon-responding', true));
    expect(timer()).toBe('00:05');
    expect(dots()).toEqual(['good', 'good']);
    act(() => host.emit('daemon-responding', false));
    fireEvent.click(screen.getByText('End session'));
    await settle();
    expect(commands().map((call) => call.command)).toEqual(['stop_daemon']);
  });

  it('shows the main window, and the next helper finds the tab whatever the last one left', async () => {
    render(<ConnectedIndicatorView />);
    await settle();
    fireEvent.click(screen.getByText('Show host window'));
    fireEvent.click(screen.getByRole('button', { name: COLLAPSED }));
    act(() => daemon.notify('session.peer_disconnected'));
    await settle();
    expect(commands().filter((call) => /window/.test(call.command)).map((call) => [call.command, call.args.label])).toEqual([
      ['show_window', 'main'],
    ]);
    act(() => daemon.notify('session.peer_connected'));
    await advance(1000);
    expect(screen.getByRole('button', { name: COLLAPSED })).toBeTruthy();
    expect(panel().inert).toBe(true);
  });
});

describe('for assistive technology', () => {
  const names = () => screen.getAllByRole('button').map((button) => button.getAttribute('aria-label') ?? button.textContent);

  it('names the clock with its label and time, and the state line, in the page language', async () => {
    render(<ConnectedIndicatorView />);
    await advance(73_000);
    expect(screen.getByRole('status', { name: 'Connected for 01:13' }).textContent).toBe('01:13');
    expect(screen.getByRole('status', { name: 'Remote support active' })).toBeTruthy();
    await act(() => changeLanguage('de'));
    expect(screen.getByRole('status', { name: 'Verbunden seit 01:13' })).toBeTruthy();
    expect(screen.getByRole('status', { name: 'Remote-Support aktiv' })).toBeTruthy();
  });

  // Collapsed, the tab is all a reader finds: it says that a helper is
  // connected and for how long, and its name changes once a minute only.
  it('names the collapsed tab with the session and its length, minute by minute, in every language', async () => {
    render(<ConnectedIndicatorView />);
    const tab = screen.getAllByRole('button')[0];
    const renames: (string | null)[] = [];
    new MutationObserver((changes) => renames.push(...changes.map((change) => change.oldValue))).observe(tab, {
      attributeFilter: ['aria-label'],
      attributeOldValue: true,
    });
    for (let second = 0; second < 125; second += 1) await advance(1000);
    expect(tab.getAttribute('aria-label')).toBe('Remote support active for 2 minutes');
    expect(renames).toEqual(['Remote support active for less than a minute', 'Remote support active for 1 minute']);
    await advance(63 * 60_000);
    for (const [language, name] of [
      ['en', 'Remote support active for 1 hour, 5 minutes'],
      ['de', 'Remote-Support aktiv seit 1 Stunde, 5 Minuten'],
      ['it', 'Supporto remoto attivo da 1 ora e 5 minuti'],
      ['fr', 'Assistance à distance active depuis 1 heure et 5 minutes'],
    ] as const) {
      await act(() => changeLanguage(language));
      // French puts a no-break space between number and unit.
      expect(tab.getAttribute('aria-label')?.replace(/\s/g, ' ')).toBe(name);
    }
    fireEvent.click(tab);
    expect(tab.getAttribute('aria-label')).toBe('Replier le panneau');
  });

  it('keeps the collapsed panel out of reach and names every control of the open one apart', () => {
    render(<ConnectedIndicatorView />);
    expect(panel().inert).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: COLLAPSED }));
    expect(panel().inert).toBe(false);
    expect(names()).toEqual(['Collapse panel', 'Close details', 'Show host window', 'End session']);
    fireEvent.click(screen.getByRole('button', { name: 'Close details' }));
    expect(panel().inert).toBe(true);
  });
});

describe('the page frame', () => {
  it('is transparent while mounted and gets its own inline styles back afterwards', () => {
    const root = document.createElement('div');
    root.id = 'root';
    root.style.background = 'red';
    document.body.append(root);
    document.body.style.overflow = 'scroll';
    const view = render(<ConnectedIndicatorView />);
    for (const element of [document.documentElement, document.body, root]) {
      expect(element.style.background).toContain('transparent');
      expect(element.style.overflow).toBe('hidden');
    }
    view.unmount();
    expect(root.style.background).toBe('red');
    expect(document.body.style.overflow).toBe('scroll');
    expect(document.documentElement.style.background).toBe('');
    root.remove();
    document.body.style.overflow = '';
  });

  it('gives back its clock and subscriptions', () => {
    expectReleasedOnUnmount(() => <ConnectedIndicatorView />);
  });
});
