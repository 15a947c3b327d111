import { invokeHost, type ConnectionEndReason } from './host';
import { rpcCall } from './rpc';

const warnNote = (e: unknown) => console.warn('[history] note failed:', e);

// Tells the shell's connection history that a helper arrived.
export function noteConnectionStarted(sessionId: string, unattended: boolean): Promise<void> {
  return invokeHost('note_helper_connected', { sessionId, unattended }).then(() => {}, warnNote);
}

// Tells the shell that the open connection ended and why. A connection
// already closed (the indicator's "End session" before the helper-left
// notice) stays as it was recorded.
export function noteConnectionEnded(reason: ConnectionEndReason): Promise<void> {
  return invokeHost('note_helper_disconnected', { reason }).then(() => {}, warnNote);
}

// "End session": noted before the stop, so that the helper-left news the
// stop brings finds the connection ending by this choice, and recorded as
// such only once the daemon confirmed the stop.
export async function endSession(): Promise<void> {
  await noteConnectionEnded('endSession');
  const confirmed = await rpcCall('session.stop').then(() => true, () => false);
  await invokeHost('note_end_session_outcome', { confirmed }).catch(warnNote);
}

// The shell's record of helper connections, and its clearing.
export const listConnections = () => invokeHost('list_connection_history');
export const clearConnections = () => invokeHost('clear_connection_history');
