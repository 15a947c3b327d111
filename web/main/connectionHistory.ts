import { useEffect, useRef } from 'preact/hooks';
import { invokeHost, type ConnectionEndReason } from '../foundation/host';
import { t } from '../foundation/i18n';
import { rpcSubscribe } from '../foundation/rpc';

const ignore = () => {};
const warnNote = (e: unknown) => console.warn('[history] note failed:', e);

// Tells the shell that the open connection ended and why. A connection
// already closed (the indicator's "End session" before the helper-left
// notice) stays as it was recorded.
export function noteConnectionEnded(reason: ConnectionEndReason): Promise<void> {
  return invokeHost('note_helper_disconnected', { reason }).then(ignore, warnNote);
}

// A desktop notice in the page's language; the shell shows it only while the
// main window is out of view.
function noticeInBackground(title: string, body: string) {
  invokeHost('notify_in_background', { title, body }).catch(ignore);
}

// Reports helpers' arrivals and departures to the shell's connection history
// and as background notices. Called by MainApp before its own handlers are
// subscribed, so the notice is decided before the main window is minimised.
export function useConnectionHistory(sessionId: string | undefined, unattended: boolean) {
  const live = useRef({ sessionId, unattended });
  live.current = { sessionId, unattended };
  useEffect(() => {
    const stops = [
      rpcSubscribe('session.peer_connected', () => {
        const { sessionId: id, unattended: paired } = live.current;
        invokeHost('note_helper_connected', { sessionId: id ?? '', unattended: paired }).catch(warnNote);
        noticeInBackground(t('history.notice.connectedTitle'), t('history.notice.connectedBody'));
      }),
      rpcSubscribe('session.peer_disconnected', () => {
        void noteConnectionEnded('helperLeft');
        noticeInBackground(t('history.notice.leftTitle'), t('history.notice.leftBody'));
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);
}
