import { Copy, History, Trash2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { copyText } from '../foundation/clipboard';
import { clearConnections, listConnections } from '../foundation/connectionNotes';
import { errorText, type ConnectionEntry } from '../foundation/host';
import { useTranslation, type t as translate } from '../foundation/i18n';
import { TEXT_SUCCESS_READABLE } from '../foundation/tones';
import { useMounted } from '../foundation/useMounted';
import { FlyoutHead, FlyoutShell } from './flyoutShell';
import { buttonLook } from './modalDialog';
import { formatDateTime, formatDuration } from './format';

type T = typeof translate;

const BUTTON = 'flex items-center gap-xs rounded-md px-md py-xs text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50';

// The texts of one entry, shared by the table and the copied text.
function describe(entry: ConnectionEntry, t: T) {
  return {
    start: formatDateTime(entry.startedAt),
    duration: entry.durationMs === null ? '' : formatDuration(entry.durationMs),
    access: t(entry.unattended ? 'history.unattended' : 'history.attended'),
    end: entry.endReason === null ? t('history.ongoing') : t(`history.reasons.${entry.endReason}`),
    session: entry.sessionId ? t('history.session', { sessionId: entry.sessionId }) : '',
  };
}

// One line per connection, newest first, as the table shows them.
export function formatHistoryForCopy(entries: readonly ConnectionEntry[], t: T): string {
  return entries
    .map((entry) => {
      const { start, duration, access, end, session } = describe(entry, t);
      return [start, duration, access, end, session].filter(Boolean).join(' \u00b7 ');
    })
    .join('\n');
}

// The shell's record of helper connections: read on every opening, copied as
// text, cleared after a confirmation.
export function ConnectionHistoryDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<ConnectionEntry[]>();
  const [failure, setFailure] = useState<string>();
  const [confirming, setConfirming] = useState(false);
  const [copied, setCopied] = useState(false);

  // Answers that arrive after the dialog closed are dropped.
  const isOpen = useMounted(open);
  const load = () =>
    listConnections().then(
      (list) => {
        if (!isOpen()) return;
        setEntries(list);
        setFailure(undefined);
      },
      (e) => isOpen() && setFailure(errorText(e)),
    );

  useEffect(() => {
    if (!open) return;
    setConfirming(false);
    setCopied(false);
    void load();
  }, [open]);

  const copy = () => {
    copyText(formatHistoryForCopy(entries ?? [], t)).then(() => setCopied(true), () => {});
  };
  const clear = async () => {
    setConfirming(false);
    await clearConnections().catch((e) => setFailure(errorText(e)));
    await load();
  };

  const list = entries ?? [];
  return (
    <FlyoutShell open={open} onClose={onClose} ariaLabel={t('history.title')}>
      <div class="p-lg" data-testid="connection-history">
        <FlyoutHead icon={History} title={t('history.title')} subtitle={t('history.subtitle')} onClose={onClose} />
        {failure && (
          <p role="alert" class="mb-md text-sm text-danger">
            {t('history.loadFailed', { message: failure })}
          </p>
        )}
        {entries && list.length === 0 && <p class="text-sm text-fg-muted italic">{t('history.empty')}</p>}
        {list.length > 0 && (
          <div class="qualmor-selectable overflow-x-auto rounded-md border border-border-default bg-surface">
            <table class="w-full text-left text-sm">
              <thead class="text-xs text-fg-muted">
                <tr class="border-b border-border-default">
                  <th scope="col" class="px-sm py-xs font-medium">{t('history.columns.start')}</th>
                  <th scope="col" class="px-sm py-xs font-medium">{t('history.columns.duration')}</th>
                  <th scope="col" class="px-sm py-xs font-medium">{t('history.columns.access')}</th>
                  <th scope="col" class="px-sm py-xs font-medium">{t('history.columns.end')}</th>
                </tr>
              </thead>
              <tbody>
                {list.map((entry) => {
                  const text = describe(entry, t);
                  return (
                    <tr key={`${entry.startedAt}-${entry.sessionId}`} class="border-b border-border-default last:border-b-0">
                      <td class="px-sm py-xs whitespace-nowrap">
                        <span class="block font-mono">{text.start}</span>
                        {text.session && <span class="block text-xs text-fg-muted">{text.session}</span>}
                      </td>
                      <td class="px-sm py-xs font-mono whitespace-nowrap">{text.duration}</td>
                      <td class="px-sm py-xs">{text.access}</td>
                      <td class={`px-sm py-xs ${entry.endReason === null ? `font-semibold ${TEXT_SUCCESS_READABLE}` : ''}`}>{text.end}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        {confirming ? (
          <div role="group" aria-labelledby="history-clear-question" class="mt-md flex flex-col gap-sm rounded-md border border-border-default bg-surface p-md">
            <p id="history-clear-question" class="text-sm">{t('history.clearQuestion')}</p>
            <div class="flex justify-end gap-sm">
              <button type="button" class={`${BUTTON} ${buttonLook(false)}`} onClick={() => setConfirming(false)} autoFocus>
                {t('common.cancel')}
              </button>
              <button type="button" class={`${BUTTON} bg-danger text-fg-on-brand hover:bg-danger/90`} onClick={() => void clear()}>
                {t('history.clearConfirm')}
              </button>
            </div>
          </div>
        ) : (
          <div class="mt-md flex items-center justify-end gap-sm">
            <span role="status" class={`text-sm ${TEXT_SUCCESS_READABLE}`}>{copied ? t('history.copied') : ''}</span>
            <button type="button" class={`${BUTTON} ${buttonLook(false)}`} onClick={copy} disabled={list.length === 0}>
              <Copy size={14} />
              {t('history.copy')}
            </button>
            <button type="button" class={`${BUTTON} ${buttonLook(false)}`} onClick={() => setConfirming(true)} disabled={list.length === 0}>
              <Trash2 size={14} />
              {t('history.clear')}
            </button>
          </div>
        )}
      </div>
    </FlyoutShell>
  );
}
