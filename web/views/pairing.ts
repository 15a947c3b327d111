import type { AccessEntry } from '../foundation/daemon';
import { rpcCall, rpcSubscribe } from '../foundation/rpc';

// What the pairing views ask of the daemon: a pairing's start, outcome and
// cancelling, the enrolment that follows it, and the users paired so far.

export const startPairing = () => rpcCall('pairing.start', {});
export const cancelPairing = () => rpcCall('pairing.cancel').catch(() => {});
export const enrolHost = () => rpcCall('unattended.enrol', {});
// The daemon's news of the open pairing.
export const hearPairing: typeof rpcSubscribe = rpcSubscribe;

export type PairingListState = { kind: 'loading' } | { kind: 'empty' } | { kind: 'list'; pairings: AccessEntry[] };

// A failed list call looks like a host without pairings.
export async function loadPairings(): Promise<PairingListState> {
  try {
    const { pairings = [] } = (await rpcCall('unattended.listAccess')) ?? {};
    const entries = pairings.map(({ id, userId, name, email, linkedAt }) => ({ id, userId, name, email, linkedAt: linkedAt ?? '' }));
    return entries.length ? { kind: 'list', pairings: entries } : { kind: 'empty' };
  } catch {
    return { kind: 'empty' };
  }
}

// Removes one pairing; a refusal fails. The panel shows no reason, only
// the pairing kept.
export async function removePairing(pairingId: string): Promise<void> {
  const answer = await rpcCall('unattended.revokeAccess', { pairingId });
  if (answer?.success !== true) throw new Error(answer?.message);
}
