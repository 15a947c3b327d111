import { Info, LoaderCircle, RefreshCw, Trash2, User, UserCog, Users } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { useTranslation } from '../foundation/i18n';
import { useMounted } from '../foundation/useMounted';
import { formatShortDate } from './format';
import { buttonLook } from './modalDialog';
import { loadPairings, removePairing, type PairingListState } from './pairings';

// Lists the users paired with this host and removes single pairings. A fresh
// dialog (and list) is made for every opening of its modal.
export function PairingManagementDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<PairingListState>({ kind: 'loading' });
  const isMounted = useMounted();
  const reload = async () => {
    const next = await loadPairings();
    if (isMounted()) setState(next);
  };
  useEffect(() => {
    void reload();
  }, []);

  const remove = async (pairingId: string) => {
    await removePairing(pairingId);
    // The old list stays visible until the new one arrives.
    await reload();
  };

  return (
    <PairingManagementPanel
      state={state}
      onClose={onClose}
      onRemove={remove}
      onRefresh={() => {
        setState({ kind: 'loading' });
        void reload();
      }}
    />
  );
}

interface PanelProps {
  state: PairingListState;
  onRefresh: () => void;
  onClose: () => void;
  onRemove: (id: string) => Promise<void>;
}

const SMALL_BUTTON = 'flex items-center gap-xs rounded-md border border-border-default bg-surface-3 px-sm py-xs text-sm hover:bg-secondary-soft disabled:opacity-50';

export function PairingManagementPanel({ state, onRefresh, onClose, onRemove }: PanelProps) {
  const { t } = useTranslation();
  const [removing, setRemoving] = useState<string | null>(null);
  const remove = (id: string) => {
    setRemoving(id);
    // Whichever removal ends first clears the mark; how a failure reads is
    // not shown beyond the button coming back.
    onRemove(id).catch(() => {}).finally(() => setRemoving(null));
  };
  return (
    <div class="flex flex-col p-md">
      <div class="mb-md flex flex-col gap-xs">
        <div class="flex items-center gap-sm">
          <UserCog size={24} />
          <h2 id="pairing-mgmt-title" class="text-2xl font-bold">{t('pairingMgmt.title')}</h2>
        </div>
        <p class="text-base text-fg-muted">{t('pairingMgmt.subtitle')}</p>
      </div>
      <div class="mb-md flex items-start gap-sm rounded-md border border-border-default bg-surface-2 px-md py-sm">
        <Info size={14} class="mt-[2px] shrink-0 text-fg-muted" />
        <div class="flex flex-col gap-xs">
          <span class="font-semibold">{t('pairingMgmt.info.title')}</span>
          <span class="text-fg-muted">{t('pairingMgmt.info.body')}</span>
        </div>
      </div>
      <div class="flex min-h-[200px] flex-1 flex-col overflow-hidden rounded-md border border-border-default bg-surface-2">
        {state.kind === 'loading' && (
          <Centred>
            <LoaderCircle size={48} class="animate-spin text-fg-muted" />
            {t('pairingMgmt.loading')}
          </Centred>
        )}
        {state.kind === 'empty' && (
          <Centred>
            <Users size={48} class="text-fg-muted" />
            <span class="text-lg font-semibold">{t('pairingMgmt.empty.title')}</span>
            <span class="max-w-[300px] text-center text-fg-muted">{t('pairingMgmt.empty.body')}</span>
          </Centred>
        )}
        {state.kind === 'list' && (
          <ul class="overflow-y-auto">
            {state.pairings.map((entry) => (
              <li key={entry.id} class="flex items-center gap-md border-b border-border-default px-md py-sm last:border-b-0">
                <span class="flex size-10 shrink-0 items-center justify-center rounded-full bg-brand">
                  <User size={20} class="text-fg-on-brand" />
                </span>
                <div class="flex min-w-0 flex-1 flex-col gap-[2px]">
                  <bdi class="block truncate font-semibold" title={entry.name}>
                    {entry.name}
                  </bdi>
                  <bdi class="block truncate text-sm text-fg-muted" title={entry.email}>
                    {entry.email}
                  </bdi>
                  <span class="text-xs text-fg-muted">{t('pairingMgmt.linkedAt', { date: formatShortDate(entry.linkedAt) })}</span>
                </div>
                <button type="button" class={SMALL_BUTTON} disabled={removing === entry.id} onClick={() => remove(entry.id)}>
                  <Trash2 size={12} />
                  {t('pairingMgmt.remove')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div class="mt-md flex items-center justify-between">
        <span />
        <div class="flex gap-sm">
          <button type="button" class={SMALL_BUTTON} onClick={onRefresh}>
            <RefreshCw size={12} />
            {t('pairingMgmt.refresh')}
          </button>
          <button type="button" onClick={onClose} class={`rounded-md px-md py-xs text-sm font-medium ${buttonLook(true)}`}>
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  );
}

function Centred({ children }: { children: ComponentChildren }) {
  return <div class="flex flex-1 flex-col items-center justify-center gap-sm p-md">{children}</div>;
}
