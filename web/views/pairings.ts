import type { AccessEntry } from '../foundation/daemon';
import { rpcCall } from '../foundation/rpc';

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

// A refusal fails with the daemon's own words, or a generic text without any.
export async function removePairing(pairingId: string) {
  const answer = await rpcCall('unattended.revokeAccess', { pairingId });
  if (answer?.success !== true) throw new Error(answer?.message || 'Entfernen fehlgeschlagen.');
}
