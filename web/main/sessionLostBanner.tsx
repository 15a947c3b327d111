import { LoaderCircle, TriangleAlert } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';
import { RetryButton } from '../views/retryButton';

export interface SessionLostBannerProps {
  paired: boolean;
  retrying: boolean;
  onRetry: () => void;
  // Whether an ID and PIN were shown in this run: only then can the banner
  // speak of credentials that are no longer valid.
  credentialsShown: boolean;
  // Shown only when no session was ever had, where it is all there is to say
  // what went wrong; otherwise the banner's own texts say what happened.
  message?: string;
}

function bannerTexts(paired: boolean, credentialsShown: boolean) {
  if (paired) return { title: 'sessionLost.pairedTitle', body: 'sessionLost.pairedBody' } as const;
  if (credentialsShown) return { title: 'sessionLost.unpairedTitle', body: 'sessionLost.unpairedBody' } as const;
  return { title: 'sessionLost.startFailedTitle', body: 'sessionLost.startFailedBody' } as const;
}

export function SessionLostBanner({ paired, retrying, onRetry, credentialsShown, message }: SessionLostBannerProps) {
  const { t } = useTranslation();
  const texts = bannerTexts(paired, credentialsShown);
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="session-lost"
      class="flex w-full max-w-[520px] flex-col items-center gap-md rounded-lg border border-border-default bg-surface-raised p-xl text-center"
    >
      <div class="flex size-16 items-center justify-center rounded-full bg-warning-soft">
        <TriangleAlert size={32} class="text-warning" />
      </div>
      <div class="qualmor-selectable flex flex-col gap-sm">
        <h2 class="text-xl font-semibold">{t(texts.title)}</h2>
        <p class="text-base text-fg-muted">{t(texts.body)}</p>
        {!paired && !credentialsShown && message && (
          <p data-testid="session-lost-detail" class="text-sm break-words text-fg-muted">
            {message}
          </p>
        )}
      </div>
      {paired ? (
        <div class="flex items-center gap-sm text-base">
          <LoaderCircle size={16} class="animate-spin text-brand" />
          {t('sessionLost.reconnecting')}
        </div>
      ) : (
        <RetryButton busy={retrying} onClick={onRetry} label={t(retrying ? 'sessionLost.retryBusy' : 'sessionLost.retryButton')} />
      )}
    </div>
  );
}
