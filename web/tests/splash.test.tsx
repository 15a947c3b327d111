import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { SplashStartup } from '../main/splash';
import { DAEMON_KEEPS_STOPPING, DAEMON_MISSING } from '../foundation/host';
import { hostFailure, installFakeHost } from './fakeHost';
import { expectReleasedOnUnmount } from './releases';

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const status = () => screen.getByRole('status').textContent;
const alert = () => screen.getByRole('alert').textContent;

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

// `start_daemon` fails with the texts in `failures`, one per attempt, then
// succeeds.
function host(failures: unknown[], completeSplash: () => unknown = () => null) {
  const left = [...failures];
  return installFakeHost({
    start_daemon: () => (left.length ? Promise.reject(left.shift()) : { Url: 'ws://x' }),
    complete_splash: completeSplash,
    relaunch_app: () => null,
    bundled_daemon_path: () => '/usr/lib/qualmor-host/Qualmor.Host.Daemon',
    'plugin:app|version': () => '0.5.2',
  });
}

// The failure is told inside the card, with the dots at rest and the
// shell's own text kept as the detail.
function expectFailureInCard(detail: string) {
  const card = screen.getByTestId('splash-card');
  expect(card.querySelector('.animate-splash-pulse')).toBeNull();
  expect(card.contains(screen.getByRole('button', { name: 'Restart app' }))).toBe(true);
  expect(screen.getByTestId('splash-error-detail').textContent).toBe(detail);
  expect(screen.queryByRole('status')).toBeNull();
}

describe('SplashStartup', () => {
  it('hands over to the main window no sooner than 1200 ms after mounting', async () => {
    const bridge = host([]);
    render(<SplashStartup />);
    await advance(0);
    expect(status()).toBe('Starting background service');
    expect(screen.getByText('Version 0.5.2')).toBeTruthy();
    await advance(1199);
    expect(bridge.count('complete_splash')).toBe(0);
    await advance(1);
    expect(status()).toBe('Opening main window');
    expect(bridge.count('complete_splash')).toBe(1);
  });

  it('counts the attempt under way, says why, and carries on when the third succeeds', async () => {
    const bridge = host(['spawn failed', 'endpoint missing']);
    render(<SplashStartup />);
    await advance(0);
    expect(status()).toBe('Starting background service (2/3)Attempt 1 failed: spawn failed');
    await advance(600);
    expect(status()).toBe('Starting background service (3/3)Attempt 2 failed: endpoint missing');
    await advance(600);
    expect(bridge.count('start_daemon')).toBe(3);
    // 1200 ms have passed in the pauses: no further wait.
    expect(bridge.count('complete_splash')).toBe(1);
    expect(warn.mock.calls).toEqual([
      ['[splash] start_daemon attempt 1/3 failed:', 'spawn failed'],
      ['[splash] start_daemon attempt 2/3 failed:', 'endpoint missing'],
    ]);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('gives up after three failures, shows the last one and offers a restart', async () => {
    const bridge = host(['a', 'b', 'daemon executable not found']);
    render(<SplashStartup />);
    await advance(5000);
    expect(bridge.count('start_daemon')).toBe(3);
    expect(bridge.count('complete_splash')).toBe(0);
    expect(warn).toHaveBeenCalledTimes(3);
    expect(warn).toHaveBeenLastCalledWith('[splash] start_daemon attempt 3/3 failed:', 'daemon executable not found');
    expect(alert()).toBe('The background service could not be started.daemon executable not found');
    expectFailureInCard('daemon executable not found');
    expect(bridge.count('bundled_daemon_path')).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Restart app' }));
    await advance(0);
    expect(bridge.count('relaunch_app')).toBe(1);
  });

  it('says the host service keeps stopping, and hands over to main once trying again brings one up', async () => {
    const text = 'daemon keeps stopping (ended 3 times in a row; last: signal 11 (SIGSEGV))';
    const refusal = hostFailure(text, DAEMON_KEEPS_STOPPING);
    const bridge = host([refusal, refusal, refusal]);
    let retry: () => unknown = () =>
      Promise.reject(hostFailure(text.replace('11 (SIGSEGV)', '6 (SIGABRT)'), DAEMON_KEEPS_STOPPING));
    bridge.handlers.retry_daemon = () => retry();
    render(<SplashStartup />);
    await advance(5000);
    expect(screen.getByText('The host service keeps stopping')).toBeTruthy();
    expect(screen.getByTestId('daemon-stopping-last').textContent).toBe('Last ended by signal 11 (SIGSEGV)');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await advance(0);
    expect(screen.getByTestId('daemon-stopping-last').textContent).toBe('Last ended by signal 6 (SIGABRT)');
    expect(bridge.count('complete_splash')).toBe(0);

    retry = () => ({ Url: 'ws://x' });
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await advance(0);
    expect(bridge.count('retry_daemon')).toBe(2);
    expect(bridge.count('complete_splash')).toBe(1);
    expect(screen.queryByTestId('daemon-stopping')).toBeNull();
  });

  it('takes a failure for a missing daemon only by its code, whatever its text', async () => {
    host(['daemon exe not found', 'daemon exe not found', 'daemon exe not found']);
    render(<SplashStartup />);
    await advance(5000);
    expect(screen.queryByText('The host service was not found.')).toBeNull();
    expect(screen.getByText('The background service could not be started.')).toBeTruthy();
  });

  it('shows why the main window could not be opened', async () => {
    host([], () => Promise.reject("window 'main' not found"));
    render(<SplashStartup />);
    await advance(1200);
    expect(alert()).toBe("The main window could not be opened.window 'main' not found");
    expectFailureInCard("window 'main' not found");
  });

  const NOT_FOUND = 'daemon exe not found. Looked at:\n  bundled: /opt/q/Qualmor.Host.Daemon\n  dev:     /x\n  Set QUALMOR_DAEMON_EXE to override.';
  it.each([
    ['cannot resolve repo root from pondra exe path', '/usr/lib/qualmor-host/Qualmor.Host.Daemon', 1],
    [NOT_FOUND, '/usr/lib/qualmor-host/Qualmor.Host.Daemon', 1],
    ['QUALMOR_DAEMON_EXE points to non-existent file: /home/u/daemon', '/home/u/daemon', 0],
  ])('tells a user without a daemon where it was looked for: %s', async (text, path, asked) => {
    const missing = hostFailure(text, DAEMON_MISSING);
    const bridge = host([missing, missing, missing]);
    render(<SplashStartup />);
    await advance(5000);
    await advance(0); // the shell's answer to where it looked
    expect(screen.getByText('The host service was not found.')).toBeTruthy();
    expect(screen.getByText(`Qualmor Host looked for it here: ${path}`)).toBeTruthy();
    expect(screen.getByText(/set the environment variable QUALMOR_DAEMON_EXE to the path/)).toBeTruthy();
    expectFailureInCard(text);
    expect(bridge.count('bundled_daemon_path')).toBe(asked);
    await act(() => changeLanguage('de'));
    expect(screen.getByText('Der Host-Dienst wurde nicht gefunden.')).toBeTruthy();
  });

  it('stops when unmounted and gives back its timers', async () => {
    const bridge = host(['a']);
    const view = render(<SplashStartup />);
    await advance(0);
    view.unmount();
    await advance(5000);
    expect(bridge.count('start_daemon')).toBe(1);
    expect(bridge.count('complete_splash')).toBe(0);
    expectReleasedOnUnmount(() => <SplashStartup />);
  });

  it('begins no pause once gone, when the daemon answers after the splash closed', async () => {
    let answer: (endpoint: unknown) => void = () => {};
    const bridge = host([]);
    bridge.handlers.start_daemon = () => new Promise((resolve) => (answer = resolve));
    const view = render(<SplashStartup />);
    await advance(0);
    const timers = vi.getTimerCount();
    view.unmount();
    answer({ Url: 'ws://x' });
    await advance(0);
    expect(vi.getTimerCount()).toBeLessThanOrEqual(timers);
    await advance(5000);
    expect(bridge.count('complete_splash')).toBe(0);
  });
});
