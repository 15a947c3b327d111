import { afterEach, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DAEMON_KEEPS_STOPPING, DAEMON_MISSING, errorCode, errorText, invokeHost, listenHost } from '../foundation/host';
import { installFakeHost } from './fakeHost';

afterEach(() => {
  delete window.__qualmorHost;
});

describe('host bridge', () => {
  // The shell's side checks its own list against the same file.
  it('reads the codes of the failures the shell gives, as the list both sides hold', () => {
    const listed = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../native/core/host_errors.json'), 'utf8'));
    // The two the pages tell apart come first; the rest name a failure's family.
    expect(listed).toEqual([
      DAEMON_MISSING,
      DAEMON_KEEPS_STOPPING,
      'unknown-command',
      'not-allowed',
      'invalid-argument',
      'window-not-found',
      'window-failed',
      'daemon-failed',
      'history-failed',
      'autostart-failed',
      'unspecified',
    ]);
    const failure = Object.assign(new String('daemon exe not found'), { code: DAEMON_MISSING });
    expect([errorText(failure), errorCode(failure), errorCode('text'), errorCode(null)]).toEqual([
      'daemon exe not found',
      DAEMON_MISSING,
      undefined,
      undefined,
    ]);
  });

  it('passes the command with its argument object, an empty one when there are none', async () => {
    const host = installFakeHost({ show_window: () => null, start_daemon: () => ({ Url: 'ws://x' }) });
    await invokeHost('show_window', { label: 'main' });
    await expect(invokeHost('start_daemon')).resolves.toEqual({ Url: 'ws://x' });
    expect(host.calls).toEqual([
      { command: 'show_window', args: { label: 'main' } },
      { command: 'start_daemon', args: {} },
    ]);
  });

  it('hands the shell error text back, and turns any failure into text', async () => {
    installFakeHost({ hide_window: () => Promise.reject("window 'x' not found") });
    const failure = await invokeHost('hide_window', { label: 'x' }).catch(errorText);
    expect(failure).toBe("window 'x' not found");
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText(42)).toBe('42');
  });

  it('fails as a promise, never by throwing, when the page has no bridge', async () => {
    await expect(invokeHost('complete_splash')).rejects.toThrow();
    await expect(listenHost('daemon-respawned', () => {})).rejects.toThrow();
  });

  it('delivers host events with their payload until unsubscribed', async () => {
    const host = installFakeHost();
    const payloads: unknown[] = [];
    const stop = await listenHost('mac-permissions-changed', (event) => payloads.push(event.payload.allGranted));
    host.emit('mac-permissions-changed', { os: 'macos', screenRecording: true, accessibility: true, allGranted: true });
    stop();
    host.emit('mac-permissions-changed', { os: 'macos', screenRecording: true, accessibility: false, allGranted: false });
    expect(payloads).toEqual([true]);
  });
});

// Compile-time checks: a misspelt command, event or argument key, or a
// missing argument object, does not build.
export function typeChecks() {
  // @ts-expect-error unknown command
  void invokeHost('show_windows', { label: 'main' });
  // @ts-expect-error misspelt argument key
  void invokeHost('show_window', { lable: 'main' });
  // @ts-expect-error arguments are required
  void invokeHost('slide_connected_indicator');
  // @ts-expect-error a command without arguments takes none
  void invokeHost('start_daemon', { label: 'main' });
  // @ts-expect-error unknown event
  void listenHost('daemon-respawn', () => {});
}
