import { useTranslation } from '../foundation/i18n';
import { useKeptOpen } from './windowControl';

// While a helper is connected the main window says so and offers to end the
// session: where the connected indicator cannot be shown (a display that
// places windows itself) it is the user's only way to. There the shell keeps
// the window open when it is closed, and the bar says why.
export function HelperConnectedBar({ onEndSession }: { onEndSession: () => void }) {
  const { t } = useTranslation();
  const keptOpen = useKeptOpen();
  return (
    <div data-testid="helper-connected" class="flex shrink-0 items-center justify-between gap-md border-b border-border-default bg-danger px-xl py-sm">
      <div role="status" class="text-surface">
        <p class="text-base font-medium">{t('indicator.activeLabel')}</p>
        {keptOpen && <p data-testid="kept-open" class="text-sm">{t('main.helperBar.keptOpen')}</p>}
      </div>
      <button
        type="button"
        onClick={onEndSession}
        class="shrink-0 cursor-pointer rounded-md border border-surface px-md py-xs text-sm font-medium text-surface hover:opacity-90"
      >
        {t('indicator.endSession')}
      </button>
    </div>
  );
}
