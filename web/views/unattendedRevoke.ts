import { rpcCall } from '../foundation/rpc';
import { useHostEvent } from '../foundation/useHostEvent';

// The tray's revoke entry, whatever the main window shows at that moment.
export const useRevokeRequests = (open: () => void) => useHostEvent('unattended:revoke-requested', open);

// Deletes the locally stored host token.
export const revokeLocally = () => rpcCall('unattended.revoke-local');
