import { LoaderCircle } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';
import { noticeCard } from '../views/noticeCard';
import { RetryButton } from '../views/retryButton';
import type { SessionError } from './sessionStore';

export interface SessionLostBannerProps {
  paired: boolean;
  retrying: boolean;
  onRetry: () => void;
  // Whether an ID and PIN were shown in this run: only then can the banner
  // speak of credentials that are no longer valid.
  credentialsShown: boolean;
  // Shown only when no session was ever had, where it is all there is to say
  // what went wrong, or when it is news the banner's own texts do not tell
  // (`news`); otherwise the banner's own texts say what happened.
  message?: SessionError;
  news?: boolean;
}

function bannerTexts(paired: boolean, credentialsShown: boolean) {
  if (paired) return { title: 'sessionLost.pairedTitle', body: 'sessionLost.pairedBody' } as const;
  if (credentialsShown) return { title: 'sessionLost.unpairedTitle', body: 'sessionLost.unpairedBody' } as const;
  return { title: 'sessionLost.startFailedTitle', body: 'sessionLost.startFailedBody' } as const;
}

export function SessionLostBanner({ paired, retrying, onRetry, credentialsShown, message, news }: SessionLostBannerProps) {
  const { t } = useTranslation();
  const texts = bannerTexts(paired, credentialsShown);
  return noticeCard(
    { role: 'status', 'aria-live': 'polite', 'data-testid': 'session-lost' },
    'bg-warning-soft text-warning',
    t(texts.title),
    t(texts.body),
    (news || (!paired && !credentialsShown)) && message && (
      <p data-testid="session-lost-detail" class="text-sm break-words text-fg-muted">
        {typeof message == 'string' ? message : t(message.key)}
      </p>
    ),
    paired ? (
      <div class="flex items-center gap-sm text-base">
        <LoaderCircle size={16} class="animate-spin text-brand" />
        {t('sessionLost.reconnecting')}
      </div>
    ) : (
      <RetryButton busy={retrying} onClick={onRetry} label={t(retrying ? 'sessionLost.retryBusy' : 'sessionLost.retryButton')} />
    ),
  );
}
