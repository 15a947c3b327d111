import { noteConnectionEnded, noteConnectionStarted } from '../foundation/connectionNotes';
import { useHelperPresence } from '../foundation/helperPresence';
import { tellHost } from '../foundation/host';
import { t } from '../foundation/i18n';

// A desktop notice in the page's language; the shell shows it only while the
// main window is out of view.
function noticeInBackground(title: string, body: string) {
  tellHost('notify_in_background', { title, body });
}

// Reports helpers' arrivals and departures (settled, so a flapping daemon
// writes and notices a few a second, not thousands) to the shell's
// connection history and as background notices. The shell minimises main on
// an arrival's report and brings it back on a departure's, so the notice is
// asked for first: it is decided while main is as the user left it.
export function useConnectionHistory(sessionId: string | undefined, unattended: boolean) {
  useHelperPresence((change) => {
    const key = change === 'connected' ? 'history.notice.connected' : 'history.notice.left';
    noticeInBackground(t(`${key}Title`), t(`${key}Body`));
    void (change === 'connected' ? noteConnectionStarted(sessionId ?? '', unattended) : noteConnectionEnded('helperLeft'));
  });
}
