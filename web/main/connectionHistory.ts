import { noteConnectionEnded, noteConnectionStarted } from '../foundation/connectionNotes';
import { useHelperPresence } from '../foundation/helperPresence';
import { invokeHost } from '../foundation/host';
import { t } from '../foundation/i18n';

// A desktop notice in the page's language; the shell shows it only while the
// main window is out of view.
function noticeInBackground(title: string, body: string) {
  invokeHost('notify_in_background', { title, body }).catch(() => {});
}

// Reports helpers' arrivals and departures (settled, so a flapping daemon
// writes and notices a few a second, not thousands) to the shell's
// connection history and as background notices. Called by MainApp before its
// own handlers are subscribed, so the notice is decided before the main
// window is minimised.
export function useConnectionHistory(sessionId: string | undefined, unattended: boolean) {
  useHelperPresence((change) => {
    if (change === 'connected') {
      void noteConnectionStarted(sessionId ?? '', unattended);
      noticeInBackground(t('history.notice.connectedTitle'), t('history.notice.connectedBody'));
    } else {
      void noteConnectionEnded('helperLeft');
      noticeInBackground(t('history.notice.leftTitle'), t('history.notice.leftBody'));
    }
  });
}
