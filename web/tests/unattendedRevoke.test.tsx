import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { UnattendedRevokeDialog } from '../views/unattendedRevokeDialog';
import { installFakeHost } from './fakeHost';
import { advance, deferred, fakeDaemon } from './fakeDaemon';
import { expectReleasedWhenBusy } from './releases';

const settle = () => advance(0);
let host: ReturnType<typeof installFakeHost>;

beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost();
});

async function mounted() {
  render(<UnattendedRevokeDialog />);
  await settle();
}
const request = () => act(() => host.emit('unattended:revoke-requested', null));
const buttons = () => screen.queryAllByRole('button').map((button) => button.textContent);

describe('UnattendedRevokeDialog', () => {
  it('renders nothing until the host asks, and Cancel or Escape returns to nothing', async () => {
    const daemon = fakeDaemon();
    await mounted();
    expect(screen.queryByRole('dialog')).toBeNull();
    request();
    expect(screen.getByText('Revoke unattended access?')).toBeTruthy();
    expect(buttons()).toEqual(['Cancel', 'Revoke now']);
    fireEvent.click(screen.getByText('Cancel'));
    expect(screen.queryByRole('dialog')).toBeNull();
    request();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(daemon.calls).toEqual([]);
  });

  it('revokes, offers no way out while it runs, and reports success', async () => {
    const revoke = deferred();
    const daemon = fakeDaemon({ 'unattended.revoke-local': () => revoke.promise });
    await mounted();
    request();
    fireEvent.click(screen.getByText('Revoke now'));
    expect(screen.getByText('Revoking…')).toBeTruthy();
    expect(buttons()).toEqual([]);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(screen.getByText('Revoking…')).toBeTruthy();
    revoke.resolve(null);
    await settle();
    expect(screen.getByText(/Locally stored token deleted/)).toBeTruthy();
    expect(daemon.calls).toEqual([{ method: 'unattended.revoke-local', params: undefined }]);
    fireEvent.click(screen.getByText('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['an error object', new Error('Connection lost.'), 'Revoke failed: Connection lost.'],
    ['anything else', 'boom', 'Revoke failed: Unknown error while revoking.'],
  ])('shows the failure of %s inside the prefix', async (_, failure, shown) => {
    fakeDaemon({ 'unattended.revoke-local': () => Promise.reject(failure) });
    await mounted();
    request();
    fireEvent.click(screen.getByText('Revoke now'));
    await settle();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(buttons()).toEqual(['Close']);
  });

  it('goes back to the confirmation on a new request from done or error', async () => {
    fakeDaemon({ 'unattended.revoke-local': null });
    await mounted();
    request();
    fireEvent.click(screen.getByText('Revoke now'));
    await settle();
    request();
    expect(buttons()).toEqual(['Cancel', 'Revoke now']);
  });

  it('shows the confirmation during a running revocation until its outcome replaces it', async () => {
    const revoke = deferred();
    fakeDaemon({ 'unattended.revoke-local': () => revoke.promise });
    await mounted();
    request();
    fireEvent.click(screen.getByText('Revoke now'));
    request();
    expect(buttons()).toEqual(['Cancel', 'Revoke now']);
    revoke.reject(new Error('gone'));
    await settle();
    expect(screen.getByText('Revoke failed: gone')).toBeTruthy();
  });

  it('gives back its host-event listener, also when it goes before the bridge answered', async () => {
    const opened = async () => {
      await settle();
      request();
      await settle();
    };
    await expectReleasedWhenBusy(() => <UnattendedRevokeDialog />, opened, { hostListeners: 1, listeners: 1 }, host);
    render(<UnattendedRevokeDialog />).unmount();
    await settle();
    expect(host.listening()).toBe(0);
  });
});
