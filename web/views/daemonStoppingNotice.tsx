import { TriangleAlert } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';
import { RetryButton } from './retryButton';

// How the shell refuses to start a daemon that keeps stopping:
// "daemon keeps stopping (ended 3 times in a row; last: exit status 0)" or
// "…; last: signal 9 (SIGKILL))".
const REFUSAL = 'daemon keeps stopping';
const LAST_END = /; last: (?:exit status (\d+)|signal (\d+(?: \(SIG\w+\))?))\)$/;

export type LastEnd = { status: string } | { signal: string } | null;

// The daemon's last end when `error` is the shell's refusal; undefined for
// any other failure.
export function daemonStopping(error: string | undefined): LastEnd | undefined {
  if (!error?.startsWith(REFUSAL)) return undefined;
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
  return (
    <div
      role="alert"
      data-testid="daemon-stopping"
      class="flex w-full max-w-[520px] flex-col items-center gap-md rounded-lg border border-border-default bg-surface-raised p-xl text-center"
    >
      <div class="flex size-16 items-center justify-center rounded-full bg-danger-soft">
        <TriangleAlert size={32} class="text-danger" />
      </div>
      <div class="qualmor-selectable flex flex-col gap-sm">
        <h2 class="text-xl font-semibold">{t('app.daemonStopping.title')}</h2>
        <p class="text-base text-fg-muted">{t('app.daemonStopping.body')}</p>
        {lastEnd && (
          <p data-testid="daemon-stopping-last" class="text-sm text-fg-muted">
            {'status' in lastEnd
              ? t('app.daemonStopping.exitStatus', { status: lastEnd.status })
              : t('app.daemonStopping.signal', { signal: lastEnd.signal })}
          </p>
        )}
      </div>
      <RetryButton busy={busy} onClick={onTryAgain} label={t(busy ? 'app.daemonStopping.tryingAgain' : 'app.daemonStopping.tryAgain')} />
    </div>
  );
}
