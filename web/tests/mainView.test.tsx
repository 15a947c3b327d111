import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { startThemeSync, THEME_KEY } from '../foundation/theme';
import { MainView, type MainViewProps } from '../main/mainView';
import { UPDATE_CHECK_INTERVAL_MS, useUpdateCheck } from '../main/updateCheck';
import { installFakeHost } from './fakeHost';
import { expectReleasedOnUnmount } from './releases';

const props: MainViewProps = {
  selectedMonitor: 0,
  paired: false,
  relayConnected: false,
  retryingSession: false,
  credentialsShown: true,
  peerCount: 0,
  onRefreshPin: async () => {},
  onNewSession: async () => {},
  onSelectMonitor: () => {},
  onShowPairing: () => {},
  onShowPairingMgmt: () => {},
  onRetrySession: () => {},
  onTryDaemonAgain: () => {},
};

beforeEach(() => {
  vi.useFakeTimers();
});

describe('MainView', () => {
  it('offers quitting in words, in each language, and asks the shell to quit', async () => {
    const host = installFakeHost({ quit_app: () => null });
    render(<MainView {...props} />);
    const labels = [['de', 'Beenden'], ['it', 'Esci'], ['fr', 'Quitter'], ['en', 'Quit']] as const;
    for (const [language, label] of labels) {
      await act(() => changeLanguage(language));
      expect(screen.getByRole('button', { name: label })).toBeTruthy();
    }
    fireEvent.click(screen.getByRole('button', { name: 'Quit' }));
    await act(async () => {});
    expect(host.count('quit_app')).toBe(1);
  });

  it('switches the page theme with the theme button, for the other windows too', () => {
    const stop = startThemeSync({ newRun: true });
    render(<MainView {...props} />);
    const root = document.documentElement;
    fireEvent.click(screen.getByTitle('Toggle dark mode'));
    expect(root.classList.contains('dark')).toBe(true);
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
    fireEvent.click(screen.getByTitle('Toggle dark mode'));
    expect(root.classList.contains('dark')).toBe(false);
    stop();
    localStorage.clear();
  });

  // Each header button, paired or not, must open a dialog, ask for one, switch
  // the theme or reach the shell: a control that does nothing has no place.
  it.each([false, true])('has no header control that does nothing (paired: %s)', async (paired) => {
    const host = installFakeHost({ quit_app: () => null, list_connection_history: () => [] });
    const stop = startThemeSync({ newRun: true });
    const asked: string[] = [];
    const view = render(
      <MainView {...props} paired={paired} onShowPairing={() => asked.push('pair')} onShowPairingMgmt={() => asked.push('pairings')} />,
    );
    const effect = () => [screen.queryAllByRole('dialog').length, asked.length, document.documentElement.className, host.calls.length].join();
    const idle: (string | null)[] = [];
    for (const button of view.container.querySelectorAll('header button')) {
      const before = effect();
      fireEvent.click(button);
      await act(async () => {});
      if (effect() === before) idle.push(button.getAttribute('title'));
    }
    expect(idle).toEqual([]);
    stop();
    localStorage.clear();
  });

  it('shows placeholders and loading hints until the session has an ID and PIN, and the banner while an error is set', () => {
    const view = render(<MainView {...props} sessionId="123456789" />);
    expect(screen.getByTestId('session-id').textContent).toContain('123 456 789');
    expect(screen.getByTestId('pin').textContent).toBe('————————loading…');
    view.rerender(<MainView {...props} sessionError="" paired />);
    expect(screen.getByText('Connection is being restored')).toBeTruthy();
    expect(screen.getByText('Reconnecting…')).toBeTruthy();
  });

  it('opens and closes the activity log from the footer', () => {
    render(<MainView {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open log' }));
    expect(screen.getByTestId('activity-log')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close log' }));
    expect(screen.queryByTestId('activity-log')).toBeNull();
  });

  it('gives back its timers, listeners and subscriptions', () => {
    expectReleasedOnUnmount(() => <MainView {...props} />);
  });
});

describe('update check schedule', () => {
  function Probe({ check, found }: { check: () => Promise<{ available: boolean }>; found: (u: unknown) => void }) {
    useUpdateCheck(check, found);
    return null;
  }

  it('checks 5 s after mounting, then daily, and hands on only available updates while mounted', async () => {
    const answers = [
      async () => ({ available: false }),
      async () => Promise.reject(new Error('offline')),
      async () => ({ available: true, version: '2.0.0' }),
    ];
    const check = vi.fn(() => answers.shift()!());
    const found = vi.fn();
    const view = render(<Probe check={check as never} found={found} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(4999)));
    expect(check).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(check).toHaveBeenCalledTimes(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS - 5000)));
    expect(check).toHaveBeenCalledTimes(2);
    await act(async () => void (await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS)));
    expect(check).toHaveBeenCalledTimes(3);
    expect(found.mock.calls).toEqual([[{ available: true, version: '2.0.0' }]]);

    let answer!: (u: { available: boolean }) => void;
    check.mockImplementation(() => new Promise((done) => (answer = done)));
    await act(async () => void (await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS)));
    view.unmount();
    answer({ available: true });
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(found).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });
});
