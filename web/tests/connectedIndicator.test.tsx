import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';
import { ConnectedIndicatorView } from '../views/connectedIndicator';
import { advance, deferred, fakeDaemon } from './fakeDaemon';
import { installFakeHost } from './fakeHost';
import { expectReleasedOnUnmount } from './releases';

const START = new Date('2026-04-12T10:00:00Z').getTime();
const settle = () => advance(0);
const timer = () => screen.getByTestId('indicator-timer').textContent;
const dotDim = () => screen.getByTestId('indicator-dot').classList.contains('opacity-60');
let host: ReturnType<typeof installFakeHost>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  host = installFakeHost({
    slide_connected_indicator: () => null,
    hide_window: () => null,
    show_window: () => null,
    note_helper_disconnected: () => null,
  });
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

  it('reads 00:00 while the clock stands before the connection', async () => {
    render(<ConnectedIndicatorView />);
    vi.setSystemTime(START - 10 * 60_000);
    await advance(1000);
    expect(timer()).toBe('00:00');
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

  it('starts again at 00:00 with a new helper connection', async () => {
    render(<ConnectedIndicatorView />);
    await advance(5000 + 1000 * 60 * 3);
    act(() => rpcClient.dispatchNotification({ method: 'session.peer_connected' }));
    expect(timer()).toBe('00:00');
    expect(dotDim()).toBe(false);
  });
});

describe('the controls', () => {
  it('sends each toggle with the state it produced and switches labels and panel', async () => {
    render(<ConnectedIndicatorView />);
    const tab = screen.getByRole('button', { name: 'Expand panel' });
    expect(tab.title).toBe('Remote support — click for details');
    fireEvent.click(tab);
    expect(tab.getAttribute('aria-label')).toBe('Collapse panel');
    expect(tab.title).toBe('Collapse');
    expect(tab.nextElementSibling!.classList.contains('opacity-100')).toBe(true);
    fireEvent.click(screen.getAllByRole('button', { name: 'Collapse panel' })[1]);
    expect(tab.nextElementSibling!.classList.contains('opacity-0')).toBe(true);
    expect(host.calls.map((call) => call.args)).toEqual([{ expanded: true }, { expanded: false }]);
  });

  it('ignores a failed slide: the panel stays in its new state', async () => {
    host.handlers.slide_connected_indicator = () => {
      throw 'window not found';
    };
    render(<ConnectedIndicatorView />);
    fireEvent.click(screen.getByRole('button', { name: 'Expand panel' }));
    await settle();
    expect(screen.getAllByRole('button', { name: 'Collapse panel' })).toHaveLength(2);
  });

  it('End session is recorded, and hides the window only after session.stop settled, also when it fails', async () => {
    const stop = deferred();
    fakeDaemon({ 'session.stop': () => stop.promise });
    render(<ConnectedIndicatorView />);
    fireEvent.click(screen.getByText('End session'));
    await settle();
    // Recorded before the stop, whose helper-left notice must not name the end.
    expect(host.calls).toContainEqual({ command: 'note_helper_disconnected', args: { reason: 'endSession' } });
    expect(host.count('hide_window')).toBe(0);
    stop.reject(new Error('Background service request timed out'));
    await settle();
    expect(host.calls.at(-1)).toEqual({ command: 'hide_window', args: { label: 'connected-indicator' } });
  });

  it('shows the main window, and hides itself when the helper leaves', async () => {
    render(<ConnectedIndicatorView />);
    fireEvent.click(screen.getByText('Show host window'));
    act(() => rpcClient.dispatchNotification({ method: 'session.peer_disconnected' }));
    await settle();
    expect(host.calls.map((call) => [call.command, call.args.label])).toEqual([
      ['show_window', 'main'],
      ['hide_window', 'connected-indicator'],
    ]);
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
