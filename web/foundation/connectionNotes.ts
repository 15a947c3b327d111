import { invokeHost, type ConnectionEndReason } from './host';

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
