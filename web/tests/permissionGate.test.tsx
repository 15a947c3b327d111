import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MacPermissionStatus } from '../foundation/host';
import { PermissionGate } from '../views/permissionGate';
import { advance, deferred, type Deferred } from './fakeDaemon';
import { installFakeHost } from './fakeHost';
import { expectReleasedOnUnmount, expectReleasedWhenBusy } from './releases';

const LINUX: MacPermissionStatus = { os: 'linux', screenRecording: true, accessibility: true, allGranted: true };
const MAC_MISSING: MacPermissionStatus = { os: 'macos', screenRecording: false, accessibility: true, allGranted: false };
const MAC_GRANTED: MacPermissionStatus = { os: 'macos', screenRecording: true, accessibility: true, allGranted: true };

const settle = () => advance(0);
let host: ReturnType<typeof installFakeHost>;
let restarts: Deferred[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  restarts = [];
  host = installFakeHost({
    check_mac_permissions: () => LINUX,
    restart_daemon_in_place: () => {
      const restart = deferred();
      restarts.push(restart);
      return restart.promise;
    },
    request_screen_recording_access: () => true,
    reset_and_request_screen_recording: () => true,
    open_system_url: () => null,
    relaunch_app: () => null,
  });
});

function gate(peerConnected: boolean) {
  return <PermissionGate peerConnected={peerConnected}><p>main view</p></PermissionGate>;
}
const overlay = () => screen.queryByRole('dialog');

describe('on Linux', () => {
  // A restart there would only replace the daemon (and the credentials
  // someone may be reading out) right after the first start.
  it.each([
    ['everything reported granted', () => LINUX],
    [
      'a failing permission query',
      () => {
        throw 'no such command';
      },
    ],
  ])('never restarts the daemon and never shows the overlay, with %s', async (_, answer) => {
    host.handlers.check_mac_permissions = answer;
    const view = render(gate(false));
    await settle();
    view.rerender(gate(true));
    await settle();
    act(() => host.emit('mac-permissions-changed', LINUX));
    view.rerender(gate(false));
    await advance(1000);
    expect(host.count('restart_daemon_in_place')).toBe(0);
    expect(overlay()).toBeNull();
    expect(screen.getByText('main view')).toBeTruthy();
  });
});

describe('on macOS', () => {
  it('restarts the daemon once everything is granted, and again when the helper leaves during the restart', async () => {
    host.handlers.check_mac_permissions = () => MAC_GRANTED;
    const view = render(gate(true));
    await settle();
    expect(host.count('restart_daemon_in_place')).toBe(1);
    view.rerender(gate(false));
    await settle();
    expect(host.count('restart_daemon_in_place')).toBe(2);
  });

  it('does not restart on a reset after a finished restart until everything is reported granted anew', async () => {
    host.handlers.check_mac_permissions = () => MAC_GRANTED;
    const view = render(gate(true));
    await settle();
    restarts[0].resolve(null);
    await advance(800);
    view.rerender(gate(false));
    await settle();
    expect(host.count('restart_daemon_in_place')).toBe(1);
    act(() => host.emit('mac-permissions-changed', MAC_MISSING));
    act(() => host.emit('mac-permissions-changed', MAC_GRANTED));
    await settle();
    expect(host.count('restart_daemon_in_place')).toBe(2);
  });

  it('keeps the overlay hidden without a connected helper', async () => {
    host.handlers.check_mac_permissions = () => MAC_MISSING;
    render(gate(false));
    await settle();
    expect(overlay()).toBeNull();
    expect(host.count('restart_daemon_in_place')).toBe(0);
  });

  it('asks with the request command first, then with the reset command, opening the pane each time', async () => {
    host.handlers.check_mac_permissions = () => MAC_MISSING;
    render(gate(true));
    await settle();
    expect(screen.getByText('Permissions for remote access')).toBeTruthy();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Allow']);
    fireEvent.click(screen.getByText('Allow'));
    fireEvent.click(screen.getByRole('button'));
    await settle();
    expect(screen.getByText(/flip the switch/)).toBeTruthy();
    await advance(1500);
    fireEvent.click(screen.getByText('Allow'));
    await settle();
    expect(screen.getByText('Try again')).toBeTruthy();
    expect(screen.getByText(/Entry is being reset/)).toBeTruthy();
    await advance(1500);
    fireEvent.click(screen.getByText('Try again'));
    await settle();
    const asked = host.calls.filter((call) => call.command !== 'check_mac_permissions').map((call) => [call.command, call.args.url]);
    const pane = 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture';
    expect(asked).toEqual([
      ['request_screen_recording_access', undefined],
      ['open_system_url', pane],
      ['reset_and_request_screen_recording', undefined],
      ['open_system_url', pane],
      ['reset_and_request_screen_recording', undefined],
      ['open_system_url', pane],
    ]);
  });

  it('shows the spinner once everything is granted and closes 800 ms after the restart', async () => {
    host.handlers.check_mac_permissions = () => MAC_MISSING;
    render(gate(true));
    await settle();
    act(() => host.emit('mac-permissions-changed', MAC_GRANTED));
    await settle();
    expect(screen.getByText('Activating screen sharing…')).toBeTruthy();
    restarts[0].resolve(null);
    await advance(799);
    expect(overlay()).not.toBeNull();
    await advance(1);
    expect(overlay()).toBeNull();
    act(() => host.emit('mac-permissions-changed', MAC_MISSING));
    await settle();
    expect(overlay()).toBeNull();
  });

  it('shows a failed restart with the host text and offers a relaunch; the helper leaving hides it', async () => {
    host.handlers.check_mac_permissions = () => MAC_GRANTED;
    const view = render(gate(true));
    await settle();
    restarts[0].reject('daemon did not come back');
    await settle();
    expect(screen.getByText('Activation failed.')).toBeTruthy();
    expect(screen.getByText('daemon did not come back')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('restart_daemon_in_place failed:', 'daemon did not come back');
    fireEvent.click(screen.getByText('Restart app'));
    expect(host.count('relaunch_app')).toBe(1);
    view.rerender(gate(false));
    await settle();
    expect(overlay()).toBeNull();
  });

  it.each([
    ['the busy timer of a permission request', MAC_MISSING, () => fireEvent.click(screen.getByText('Allow'))],
    ['the settling pause after the restart', MAC_GRANTED, () => restarts[0].resolve(null)],
  ])('gives back its listener and %s', async (_, permissions, start) => {
    host.handlers.check_mac_permissions = () => permissions;
    expectReleasedOnUnmount(() => gate(true));
    await settle();
    const busy = async () => {
      await settle();
      start();
      await settle();
    };
    await expectReleasedWhenBusy(() => gate(true), busy, { hostListeners: 1, timers: 1 }, host);
  });
});
