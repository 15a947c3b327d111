import { useTranslation } from '../foundation/i18n';

// While a helper is connected the main window says so and offers to end the
// session: where the connected indicator cannot be shown (a display that
// places windows itself) it is the user's only way to.
export function HelperConnectedBar({ onEndSession }: { onEndSession: () => void }) {
  const { t } = useTranslation();
  return (
    <div data-testid="helper-connected" class="flex shrink-0 items-center justify-between gap-md border-b border-border-default bg-danger px-xl py-sm">
      <p role="status" class="text-base font-medium text-surface">
        {t('indicator.activeLabel')}
      </p>
      <button
        type="button"
        onClick={onEndSession}
        class="cursor-pointer rounded-md border border-surface px-md py-xs text-sm font-medium text-surface hover:opacity-90"
      >
        {t('indicator.endSession')}
      </button>
    </div>
  );
}
