import { DAEMON_KEEPS_STOPPING } from '../foundation/host';
import { useTranslation } from '../foundation/i18n';
import { noticeCard } from './noticeCard';
import { RetryButton } from './retryButton';

// How the shell's refusal to start a daemon that keeps stopping names its
// last end: "daemon keeps stopping (ended 3 times in a row; last: exit
// status 0)" or "…; last: signal 9 (SIGKILL))".
const LAST_END = /; last: (?:exit status (\d+)|signal (\d+(?: \(SIG\w+\))?))\)$/;

export type LastEnd = { status: string } | { signal: string } | null;

// The daemon's last end when the failure (its text and code) is the shell's
// refusal; undefined for any other failure.
export function daemonStopping(error: string, code: string | undefined): LastEnd | undefined {
  if (code !== DAEMON_KEEPS_STOPPING) return undefined;
  const found = LAST_END.exec(error);
  if (!found) return null;
  return found[1] !== undefined ? { status: found[1] } : { signal: found[2] };
}

interface DaemonStoppingNoticeProps {
  lastEnd: LastEnd;
  busy: boolean;
  onTryAgain: () => void;
}

// Says that the shell stopped restarting the host service, how it last
// ended, and offers to try again.
export function DaemonStoppingNotice({ lastEnd, busy, onTryAgain }: DaemonStoppingNoticeProps) {
  const { t } = useTranslation();
  return noticeCard(
    { role: 'alert', 'data-testid': 'daemon-stopping' },
    'bg-danger-soft text-danger',
    t('app.daemonStopping.title'),
    t('app.daemonStopping.body'),
    lastEnd && (
      <p data-testid="daemon-stopping-last" class="text-sm text-fg-muted">
        {'status' in lastEnd
          ? t('app.daemonStopping.exitStatus', { status: lastEnd.status })
          : t('app.daemonStopping.signal', { signal: lastEnd.signal })}
      </p>
    ),
    <RetryButton busy={busy} onClick={onTryAgain} label={t(busy ? 'app.daemonStopping.tryingAgain' : 'app.daemonStopping.tryAgain')} />,
  );
}
