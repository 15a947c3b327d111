import { fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PairingManagementDialog } from '../views/pairingManagement';
import { advance, deferred, fakeDaemon } from './fakeDaemon';

const ANNA = { id: 'p1', userId: 'u1', name: 'Anna Muster', email: 'anna@example.com', linkedAt: '2026-04-12T10:23:00' };
const BEN = { id: 'p2', userId: 'u2', name: 'Ben Beispiel', email: 'ben@example.com' };
const settle = () => advance(0);
const removeButtons = () => screen.getAllByRole('button', { name: 'Remove' }) as HTMLButtonElement[];

beforeEach(() => {
  vi.useFakeTimers();
});

describe('the list of paired users', () => {
  it('lists each entry with its date, and an empty or invalid date as nothing', async () => {
    fakeDaemon({ 'unattended.listAccess': { pairings: [ANNA, BEN, { ...BEN, id: 'p3', linkedAt: 'soon' }] } });
    render(<PairingManagementDialog onClose={vi.fn()} />);
    expect(screen.getByText('Loading pairings...')).toBeTruthy();
    await settle();
    expect(screen.getByText('Anna Muster')).toBeTruthy();
    expect(screen.getByText('anna@example.com')).toBeTruthy();
    expect(screen.getByText('Paired: 12.04.2026')).toBeTruthy();
    expect(screen.getAllByText('Paired:')).toHaveLength(2);
  });

  it.each([
    ['no pairings member', {}],
    ['an empty list', { pairings: [] }],
    ['a failed call', () => Promise.reject(new Error('Connection lost.'))],
  ])('shows the empty state for %s', async (_, answer) => {
    fakeDaemon({ 'unattended.listAccess': answer });
    render(<PairingManagementDialog onClose={vi.fn()} />);
    await settle();
    expect(screen.getByText('No pairings')).toBeTruthy();
    expect(screen.queryByText('Connection lost.')).toBeNull();
  });

  it('Refresh passes through loading', async () => {
    const daemon = fakeDaemon({ 'unattended.listAccess': { pairings: [ANNA] } });
    render(<PairingManagementDialog onClose={vi.fn()} />);
    await settle();
    const next = deferred();
    daemon.answers['unattended.listAccess'] = () => next.promise;
    fireEvent.click(screen.getByText('Refresh'));
    expect(screen.getByText('Loading pairings...')).toBeTruthy();
    next.resolve({ pairings: [BEN] });
    await settle();
    expect(screen.getByText('Ben Beispiel')).toBeTruthy();
  });
});

describe('removing a pairing', () => {
  it('keeps the old list visible until the new one arrives, and ends empty after the last', async () => {
    const daemon = fakeDaemon({ 'unattended.listAccess': { pairings: [ANNA] }, 'unattended.revokeAccess': { success: true } });
    render(<PairingManagementDialog onClose={vi.fn()} />);
    await settle();
    const next = deferred();
    daemon.answers['unattended.listAccess'] = () => next.promise;
    fireEvent.click(removeButtons()[0]);
    expect(removeButtons()[0].disabled).toBe(true);
    await settle();
    expect(screen.getByText('Anna Muster')).toBeTruthy();
    expect(screen.queryByText('Loading pairings...')).toBeNull();
    next.resolve({ pairings: [] });
    await settle();
    expect(screen.getByText('No pairings')).toBeTruthy();
    expect(daemon.calls.find((call) => call.method === 'unattended.revokeAccess')?.params).toEqual({ pairingId: 'p1' });
  });

  it.each([
    ['refused', { success: false, message: 'not yours' }],
    ['refused without a message', { success: false, message: '' }],
    ['failed', () => Promise.reject(new Error('Connection lost.'))],
  ])('a %s removal leaves the list and re-enables the button', async (_, answer) => {
    const daemon = fakeDaemon({ 'unattended.listAccess': { pairings: [ANNA, BEN] }, 'unattended.revokeAccess': answer });
    render(<PairingManagementDialog onClose={vi.fn()} />);
    await settle();
    fireEvent.click(removeButtons()[1]);
    await settle();
    expect(removeButtons().map((button) => button.disabled)).toEqual([false, false]);
    expect(screen.getByText('Ben Beispiel')).toBeTruthy();
    expect(daemon.count('unattended.listAccess')).toBe(1);
  });

  it('moves the mark to the row clicked last; the first removal to end clears it', async () => {
    const first = deferred();
    const second = deferred();
    const daemon = fakeDaemon({ 'unattended.listAccess': { pairings: [ANNA, BEN] } });
    const pending = [first, second];
    daemon.answers['unattended.revokeAccess'] = () => pending.shift()!.promise;
    render(<PairingManagementDialog onClose={vi.fn()} />);
    await settle();
    fireEvent.click(removeButtons()[0]);
    fireEvent.click(removeButtons()[1]);
    expect(removeButtons().map((button) => button.disabled)).toEqual([false, true]);
    first.resolve({ success: false });
    await settle();
    expect(removeButtons().map((button) => button.disabled)).toEqual([false, false]);
  });
});
