import { rpcCall, rpcSubscribe } from '../foundation/rpc';

// What the pairing dialog asks of the daemon and hears from it.

export const startPairing = () => rpcCall('pairing.start', {});

// Once a helper confirmed the pairing: the host takes unattended access.
export const enrolHost = () => rpcCall('unattended.enrol', {});

export const cancelPairing = () => rpcCall('pairing.cancel').catch(() => {});

// The outcome of the open pairing, heard until the returned function is called.
export function hearPairingOutcome(completed: () => void, expired: (reason?: string) => void, failed: (message?: string) => void) {
  const stops = [
    rpcSubscribe('pairing.completed', completed),
    rpcSubscribe('pairing.expired', (params) => expired(params?.reason)),
    rpcSubscribe('pairing.failed', (params) => failed(params?.message)),
  ];
  return () => stops.forEach((stop) => stop());
}
