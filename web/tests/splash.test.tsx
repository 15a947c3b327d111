import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SplashStartup } from '../main/splash';
import { installFakeHost } from './fakeHost';
import { expectReleasedOnUnmount } from './releases';

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const status = () => screen.getByRole('status').textContent;

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

// `start_daemon` fails with the texts in `failures`, one per attempt, then
// succeeds.
function host(failures: string[], completeSplash: () => unknown = () => null) {
  const left = [...failures];
  return installFakeHost({
    start_daemon: () => (left.length ? Promise.reject(left.shift()) : { Url: 'ws://x' }),
    complete_splash: completeSplash,
    relaunch_app: () => null,
    'plugin:app|version': () => '0.5.2',
  });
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

  it('counts failed attempts in the status and carries on when the third succeeds', async () => {
    const bridge = host(['spawn failed', 'endpoint missing']);
    render(<SplashStartup />);
    await advance(0);
    expect(status()).toBe('Starting background service (1/3)');
    await advance(600);
    expect(status()).toBe('Starting background service (2/3)');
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
    expect(status()).toBe('daemon executable not found');
    fireEvent.click(screen.getByRole('button', { name: 'Restart app' }));
    await advance(0);
    expect(bridge.count('relaunch_app')).toBe(1);
  });

  it('shows why the main window could not be opened', async () => {
    host([], () => Promise.reject("window 'main' not found"));
    render(<SplashStartup />);
    await advance(1200);
    expect(status()).toBe("window 'main' not found");
    expect(screen.getByRole('button', { name: 'Restart app' })).toBeTruthy();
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
});
