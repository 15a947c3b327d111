import { useState } from 'preact/hooks';
import { useTranslation } from '../foundation/i18n';
import { useMounted } from '../foundation/useMounted';
import { useDialogLayer } from './dialogLayer';
import { buttonLook } from './modalDialog';
import { revokeLocally, useRevokeRequests } from './unattendedRevoke';

export type RevokeState =
  | { kind: 'idle' }
  | { kind: 'confirm' }
  | { kind: 'revoking' }
  | { kind: 'done'; message: string }
  | { kind: 'error'; message: string };

const BUTTON = 'h-9 rounded-md px-md text-sm';
const OUTLINE = `${BUTTON} border border-border-default bg-transparent hover:bg-surface-3`;

// Confirms and performs the deletion of the locally stored host token. The
// tray's revoke entry opens it through a host event, whatever the main
// window shows at that moment.
export function UnattendedRevokeDialog() {
  const { t } = useTranslation();
  const [state, setState] = useState<RevokeState>({ kind: 'idle' });
  const isMounted = useMounted();
  useRevokeRequests(() => setState({ kind: 'confirm' }));

  const revoke = async () => {
    setState({ kind: 'revoking' });
    let next: RevokeState;
    try {
      await revokeLocally();
      next = { kind: 'done', message: t('unattendedRevoke.doneMessage') };
    } catch (error) {
      next = { kind: 'error', message: error instanceof Error ? error.message : t('unattendedRevoke.unknownError') };
    }
    if (isMounted()) setState(next);
  };
  const idle = () => setState({ kind: 'idle' });
  // Escape closes like Cancel or Close; while the revocation runs there is
  // no way out.
  const layer = useDialogLayer<HTMLDivElement>(state.kind !== 'idle', () => state.kind !== 'revoking' && idle());

  if (state.kind === 'idle') return null;
  return (
    <div ref={layer} class="fixed inset-0 z-[1000] flex items-center justify-center bg-black/50 p-md">
      <div role="dialog" aria-modal="true" aria-labelledby="revoke-title" class="w-full max-w-[28rem] space-y-md rounded-lg border border-border-default bg-surface p-lg shadow-xl">
        <h2 id="revoke-title" class="text-lg font-semibold">{t('unattendedRevoke.title')}</h2>
        {state.kind === 'confirm' && (
          <>
            <p class="text-sm text-fg-muted">{t('unattendedRevoke.confirmBody1')}</p>
            <p class="text-sm text-fg-muted">{t('unattendedRevoke.confirmBody2')}</p>
            <div class="flex justify-end gap-sm">
              <button type="button" class={OUTLINE} onClick={idle}>{t('common.cancel')}</button>
              <button type="button" class={`${BUTTON} bg-red-600 text-white hover:bg-red-700`} onClick={revoke}>
                {t('unattendedRevoke.confirmAction')}
              </button>
            </div>
          </>
        )}
        {state.kind === 'revoking' && <p class="text-sm text-fg-muted">{t('unattendedRevoke.revoking')}</p>}
        {state.kind === 'done' && (
          <>
            <p class="text-sm">{state.message}</p>
            <div class="flex justify-end gap-sm">
              <button type="button" class={`${BUTTON} ${buttonLook(true)}`} onClick={idle}>{t('common.close')}</button>
            </div>
          </>
        )}
        {state.kind === 'error' && (
          <>
            <p class="text-sm text-red-600">{t('unattendedRevoke.errorPrefix', { message: state.message })}</p>
            <div class="flex justify-end gap-sm">
              <button type="button" class={OUTLINE} onClick={idle}>{t('common.close')}</button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
