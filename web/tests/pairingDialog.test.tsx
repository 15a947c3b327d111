import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { rpcClient } from '../foundation/rpc';
import { ModalDialog } from '../views/modalDialog';
import { PairingDialog } from '../views/pairingDialog';
import { advance, deferred, fakeDaemon } from './fakeDaemon';
import { expectReleasedOnUnmount, expectReleasedWhenBusy } from './releases';

const OPEN = { success: true, pairingUrl: 'https://pair.example/p/abc', deviceName: 'desk-01', deviceId: 'dev-42', expiresAt: '2026-04-12T10:28:00Z' };
const rpcNotify = (method: string, params?: unknown) => rpcClient.dispatchNotification({ method, params });
const settle = () => advance(0);
const countdown = () => screen.getByTestId('pairing-countdown').textContent;
const link = () => (screen.getByRole('textbox') as HTMLInputElement).value;

beforeEach(() => {
  vi.useFakeTimers();
});

function open(onClose = vi.fn()) {
  render(
    <ModalDialog open onClose={onClose}>
      <PairingDialog onClose={onClose} />
    </ModalDialog>,
  );
  return onClose;
}

describe('starting a pairing', () => {
  it('shows the waiting layout with placeholders while the start request runs', async () => {
    const start = deferred();
    const daemon = fakeDaemon({ 'pairing.cancel': null, 'pairing.start': () => start.promise });
    open();
    await settle();
    expect(daemon.calls.slice(0, 2)).toEqual([
      { method: 'pairing.cancel', params: undefined },
      { method: 'pairing.start', params: {} },
    ]);
    expect(link()).toBe('');
    expect(screen.getAllByText('—')).toHaveLength(2);
    expect(countdown()).toBe('Valid for: 0:00');
    await advance(3000);
    expect(countdown()).toBe('Valid for: 0:00');
  });

  it.each([
    ['refused with a message', { success: false, message: 'relay unreachable' }, 'relay unreachable'],
    ['refused without a message', { success: false }, 'Pairing failed.'],
    ['accepted without a link', { success: true, deviceName: 'x' }, 'Pairing failed.'],
    ['accepted with an empty link', { success: true, pairingUrl: '' }, 'Pairing failed.'],
    ['answered with nothing', null, 'Pairing failed.'],
  ])('ends in the error view when the start is %s', async (_, answer, message) => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': answer });
    open();
    await settle();
    expect(screen.getByText('Pairing failed')).toBeTruthy();
    expect(screen.getByText(message)).toBeTruthy();
    expect(screen.getByText('Try again')).toBeTruthy();
  });

  it('shows the failure text of a call that fails', async () => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': () => Promise.reject(new Error('Connection lost.')) });
    open();
    await settle();
    expect(screen.getByText('Connection lost.')).toBeTruthy();
  });

  it('shows the link, host and a countdown that stops at 0:00 without ending the wait', async () => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN });
    open();
    await settle();
    expect(link()).toBe(OPEN.pairingUrl);
    expect(screen.getByText('desk-01')).toBeTruthy();
    expect(screen.getByText('dev-42')).toBeTruthy();
    expect(countdown()).toBe('Valid for: 5:00');
    await advance(1000);
    expect(countdown()).toBe('Valid for: 4:59');
    await advance(400_000);
    expect(countdown()).toBe('Valid for: 0:00');
    expect(screen.getByText('Waiting for confirmation...')).toBeTruthy();
  });

  it('selects the whole link when the field gets focus', async () => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN });
    open();
    await settle();
    const field = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.focus(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, OPEN.pairingUrl.length]);
  });
});

describe('the outcome', () => {
  it.each([
    ['expired without a reason', 'pairing.expired', undefined, 'Pairing expired (Expired).'],
    ['expired with a reason', 'pairing.expired', { reason: 'timeout' }, 'Pairing expired (timeout).'],
    ['failed with a message', 'pairing.failed', { message: 'declined on the phone' }, 'declined on the phone'],
    ['failed without a message', 'pairing.failed', {}, 'Pairing failed.'],
  ])('a pairing that %s shows the reason', async (_, method, params, message) => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN });
    open();
    await settle();
    act(() => rpcNotify(method, params));
    expect(screen.getByText(message)).toBeTruthy();
  });

  it.each([
    ['refused with its message', { success: false, message: 'token store locked' }, 'token store locked'],
    ['refused without a message', { success: false }, 'Pairing failed.'],
  ])('a confirmed pairing whose enrolment is %s shows the error', async (_, answer, message) => {
    const daemon = fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN, 'unattended.enrol': answer });
    open();
    await settle();
    act(() => rpcNotify('pairing.completed'));
    await settle();
    expect(daemon.calls.find((call) => call.method === 'unattended.enrol')?.params).toEqual({});
    expect(screen.getByText(message)).toBeTruthy();
  });

  it('a confirmed and enrolled pairing shows success with a Close button', async () => {
    const onClose = vi.fn();
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN, 'unattended.enrol': { success: true } });
    open(onClose);
    await settle();
    act(() => rpcNotify('pairing.completed'));
    await settle();
    expect(screen.getByText('Pairing successful!')).toBeTruthy();
    fireEvent.click(screen.getAllByText('Close').at(-1)!);
    expect(onClose).toHaveBeenCalled();
  });

  it('Try again restarts the countdown at 5:00 only when the new start succeeds', async () => {
    const daemon = fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN });
    open();
    await settle();
    await advance(10_000);
    expect(countdown()).toBe('Valid for: 4:50');
    act(() => rpcNotify('pairing.expired'));

    daemon.answers['pairing.start'] = { success: false, message: 'busy' };
    fireEvent.click(screen.getByText('Try again'));
    await settle();
    expect(screen.getByText('busy')).toBeTruthy();

    const retry = deferred();
    daemon.answers['pairing.start'] = () => retry.promise;
    fireEvent.click(screen.getByText('Try again'));
    await settle();
    expect(countdown()).toBe('Valid for: 0:00');
    retry.resolve(OPEN);
    await settle();
    expect(countdown()).toBe('Valid for: 5:00');
    // Only the opening cancels a pairing before starting one.
    expect(daemon.methods()).toEqual(['pairing.cancel', 'pairing.start', 'pairing.start', 'pairing.start']);
  });
});

describe('closing', () => {
  it('Cancel sends pairing.cancel twice, the X once', async () => {
    for (const [button, cancels] of [['Cancel', 2], ['Close', 1]] as const) {
      let isOpen = true;
      const daemon = fakeDaemon({ 'pairing.cancel': () => Promise.reject(new Error('no pairing')), 'pairing.start': OPEN });
      const onClose = vi.fn(() => {
        isOpen = false;
      });
      const { rerender } = render(
        <ModalDialog open onClose={onClose}>
          <PairingDialog onClose={onClose} />
        </ModalDialog>,
      );
      await settle();
      fireEvent.click(screen.getByRole('button', { name: button }));
      rerender(
        <ModalDialog open={isOpen} onClose={onClose}>
          <PairingDialog onClose={onClose} />
        </ModalDialog>,
      );
      await settle();
      expect(daemon.count('pairing.cancel') - 1).toBe(cancels);
      cleanup();
      vi.restoreAllMocks();
    }
  });

  it('drops answers and notifications that arrive after closing', async () => {
    const start = deferred();
    const daemon = fakeDaemon({ 'pairing.cancel': null, 'pairing.start': () => start.promise, 'unattended.enrol': { success: true } });
    const view = render(<PairingDialog onClose={vi.fn()} />);
    await settle();
    view.unmount();
    start.resolve(OPEN);
    rpcNotify('pairing.completed');
    await settle();
    expect(daemon.count('unattended.enrol')).toBe(0);
  });

  it('gives back its subscriptions and timers', async () => {
    fakeDaemon({ 'pairing.cancel': null, 'pairing.start': OPEN });
    expectReleasedOnUnmount(() => <PairingDialog onClose={vi.fn()} />);
    const counting = async () => {
      await settle();
      expect(countdown()).toBe('Valid for: 5:00');
    };
    await expectReleasedWhenBusy(() => <PairingDialog onClose={vi.fn()} />, counting, { subscriptions: 3, timers: 1 });
  });
});
