import { Download, LoaderCircle } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { errorText } from '../foundation/host';
import { t, useTranslation } from '../foundation/i18n';
import { toastStore } from '../foundation/toastStore';
import { FlyoutHead, FlyoutShell } from './flyoutShell';
import { formatBytes, formatShortDate, progressPercent } from './format';
import { buttonLook } from './modalDialog';
import { updateService, type DownloadProgress, type UpdateRecord, type UpdateService } from './updateService';

export type UpdateDialogState =
  | { kind: 'idle' }
  | { kind: 'installing'; progress: DownloadProgress | null }
  | { kind: 'error'; message: string };

interface UpdateDialogProps {
  update: UpdateRecord | null;
  onClose: () => void;
  service?: UpdateService;
}

// Offers a newer version found by the main view's check. It stays mounted,
// so an installation goes on (and reports) after the dialog was closed, and
// a reopened dialog shows the last failure until the next attempt.
export function UpdateDialog({ update, onClose, service = updateService() }: UpdateDialogProps) {
  const { t } = useTranslation();
  const [state, setState] = useState<UpdateDialogState>({ kind: 'idle' });

  const install = async () => {
    setState({ kind: 'installing', progress: null });
    try {
      await service.installAndRelaunch((progress) => setState({ kind: 'installing', progress }));
      toastStore.success(t('updateNotif.installedToast', { version: update?.version }), t('updateNotif.installedTitle'));
      // A later offer in the same run starts from the buttons again rather
      // than from a finished installation that can no longer be left.
      setState({ kind: 'idle' });
      onClose();
    } catch (error) {
      setState({ kind: 'error', message: errorText(error) });
    }
  };

  const installing = state.kind === 'installing';
  return (
    <FlyoutShell open={!!update} onClose={onClose} ariaLabel={t('updateNotif.ariaLabel')}>
      <div class="max-w-[480px] p-lg">
        <FlyoutHead icon={Download} iconClass="text-brand" spacing="mb-md" title={t('updateNotif.title')} onClose={onClose} closable={!installing} />
        <p class="mb-sm text-base">{t('updateNotif.versionAvailable', { version: update?.version })}</p>
        {update?.notes && (
          <div class="mb-md max-h-[200px] overflow-y-auto rounded-md border border-border-default bg-surface p-md text-sm whitespace-pre-wrap text-fg-muted">
            {update.notes}
          </div>
        )}
        {update?.date && <p class="mb-md text-xs text-fg-muted">{t('updateNotif.publishedAt', { date: formatShortDate(update.date) })}</p>}
        {state.kind === 'installing' && (
          <div class="rounded-md border border-border-default bg-surface p-md text-sm">
            <div class="flex items-center gap-sm">
              <LoaderCircle size={16} class="animate-spin text-brand" />
              {t('updateNotif.installing')}
            </div>
            {state.progress && state.progress.total > 0 && <DownloadProgressBar {...state.progress} />}
          </div>
        )}
        {state.kind === 'error' && (
          <div role="alert" class="mb-md rounded-md border border-danger bg-danger-soft p-md text-sm text-danger">{state.message}</div>
        )}
        {!installing && (
          <div class="mt-md flex justify-end gap-sm">
            <button type="button" onClick={onClose} class="h-10 rounded-md border border-border-default bg-transparent px-md text-sm hover:bg-surface-3">
              {t('updateNotif.later')}
            </button>
            <button type="button" onClick={install} class={`flex h-10 items-center gap-xs rounded-md px-md text-sm font-semibold ${buttonLook(true)}`}>
              <Download size={14} />
              {t('updateNotif.installNow')}
            </button>
          </div>
        )}
      </div>
    </FlyoutShell>
  );
}

export function DownloadProgressBar({ downloaded, total }: DownloadProgress) {
  const percent = progressPercent(downloaded, total);
  return (
    <div class="mt-sm">
      <div class="h-2 overflow-hidden rounded-full bg-surface-3">
        <div
          role="progressbar"
          aria-valuenow={percent}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-label={t('updateNotif.downloadProgressAria')}
          class="h-full bg-brand transition-all"
          style={{ width: `${percent}%` }}
        />
      </div>
      <div class="mt-xs flex justify-between text-xs text-fg-muted">
        <span>{`${formatBytes(downloaded)} / ${formatBytes(total)}`}</span>
        <span>{`${percent}%`}</span>
      </div>
    </div>
  );
}
