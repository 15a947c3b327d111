import type { ComponentChildren } from 'preact';
import { ChevronDown, Copy, Link, Lock, Monitor, RefreshCw } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { isolate } from '../foundation/bidi';
import { copyText } from '../foundation/clipboard';
import { useTranslation } from '../foundation/i18n';
import { CONTROL_BORDER, TEXT_SUCCESS_READABLE } from '../foundation/tones';
import { useMounted } from '../foundation/useMounted';
import { IconButton } from './iconButton';
import { formatPin, formatSessionId } from './sessionFormat';

export const COPIED_MARK_MS = 1400;

export interface MonitorEntry {
  index: number;
  name: string;
  resolution: string;
}

// What the card offers while the daemon has not listed any display.
export const PLACEHOLDER_MONITORS: MonitorEntry[] = [{ index: 0, name: 'Monitor 1 (primär)', resolution: '1920×1080' }];

export interface SessionCardProps {
  sessionId: string;
  pin: string;
  sessionLoading: boolean;
  pinLoading: boolean;
  monitors?: MonitorEntry[];
  selectedMonitor: number;
  paired: boolean;
  onRefreshPin: () => Promise<unknown>;
  onNewSession: () => Promise<unknown>;
  onSelectMonitor: (index: number) => void;
  onShowPairing: () => void;
}

// A labelled group, so a screen reader names the value inside it.
export function LabeledField({ id, label, children }: { id: string; label: string; children: ComponentChildren }) {
  return (
    <div role="group" aria-labelledby={id} class="flex flex-col gap-xs">
      <span id={id} class="text-sm text-fg-muted">
        {label}
      </span>
      {children}
    </div>
  );
}

// Runs an action at most once at a time; the ref guards against a second
// click that lands before the busy state has rendered.
function useBusyAction(action: () => Promise<unknown>): [boolean, () => void] {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const isMounted = useMounted();
  const run = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } catch {
      // The main view reports what went wrong; the card only stops spinning.
    } finally {
      running.current = false;
      if (isMounted()) setBusy(false);
    }
  };
  return [busy, () => void run()];
}

const spinIf = (busy: boolean) => (busy ? 'animate-spin' : '');

// A value from the daemon may be any length: it wraps anywhere rather than
// leave its box, and shrinks beside the buttons next to it.
const DAEMON_VALUE = 'min-w-0 [overflow-wrap:anywhere]';

// The option of a monitor: name and size from the daemon, each isolated so
// neither can turn the other around; the open list shows it whole.
const monitorText = (monitor: MonitorEntry) => `${isolate(monitor.name)} — ${isolate(monitor.resolution)}`;

export function SessionCard(props: SessionCardProps) {
  const { t } = useTranslation();
  const { sessionLoading, pinLoading, paired } = props;
  const loading = sessionLoading || pinLoading;
  const [copied, setCopied] = useState<'id' | 'pin'>();
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const isMounted = useMounted();
  useEffect(
    () => () => {
      for (const timer of timers.current) clearTimeout(timer);
    },
    [],
  );
  const [newBusy, newSession] = useBusyAction(props.onNewSession);
  const [pinBusy, refreshPin] = useBusyAction(props.onRefreshPin);

  // The clipboard gets the value as the daemon sent it, without the blanks
  // that only make it easier to read.
  const copy = async (which: 'id' | 'pin') => {
    if (loading) return;
    try {
      await copyText(which === 'id' ? props.sessionId : props.pin);
    } catch {
      return;
    }
    if (!isMounted()) return;
    setCopied(which);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setCopied((current) => (current === which ? undefined : current));
    }, COPIED_MARK_MS);
    timers.current.add(timer);
  };

  const monitors = props.monitors ?? PLACEHOLDER_MONITORS;
  const selectedResolution = monitors[props.selectedMonitor]?.resolution ?? '—';
  const loadingHint = t('main.sessionCard.sessionLoadingHint');
  const copyLabel = t('main.sessionCard.copyAction');
  const copiedLabel = t('main.sessionCard.copied');

  // The values are text in their own right (readable and selectable); the
  // whole field copies on a click, and a real button inside it serves the
  // keyboard.
  return (
    <div class="flex w-full max-w-[520px] flex-col gap-lg rounded-lg border border-border-default bg-surface-raised p-lg shadow">
      <LabeledField id="session-id-label" label={t('main.sessionCard.sessionIdLabel')}>
        <div class="flex items-center gap-sm">
          <div
            data-testid="session-id"
            onClick={() => void copy('id')}
            class={`flex min-w-0 flex-1 items-center justify-between gap-md rounded bg-surface-2 px-md py-sm ${sessionLoading ? 'cursor-default opacity-60' : 'cursor-pointer hover:bg-surface-3'}`}
          >
            <bdi
              class={`qualmor-selectable ${DAEMON_VALUE} font-mono text-[1.875rem] font-bold tracking-[0.08em] ${sessionLoading ? 'text-fg-muted' : 'text-brand'}`}
            >
              {sessionLoading ? props.sessionId : formatSessionId(props.sessionId)}
            </bdi>
            <button
              type="button"
              disabled={loading}
              aria-label={sessionLoading ? undefined : copied === 'id' ? copiedLabel : copyLabel}
              title={sessionLoading ? undefined : copyLabel}
              class="flex shrink-0 cursor-pointer items-center text-sm text-fg-muted disabled:cursor-default"
            >
              {sessionLoading ? loadingHint : copied === 'id' ? copiedLabel : <Copy size={14} />}
            </button>
          </div>
          <IconButton title={t('main.sessionCard.newSessionTooltip')} onClick={newSession}>
            <RefreshCw size={16} class={spinIf(newBusy)} />
          </IconButton>
        </div>
      </LabeledField>

      <LabeledField id="pin-label" label={t('main.sessionCard.pinLabel')}>
        <div class="flex items-center gap-sm">
          <div
            data-testid="pin"
            onClick={() => void copy('pin')}
            class={`flex min-w-0 flex-1 items-center justify-between gap-md rounded-full px-lg py-sm ${pinLoading ? 'cursor-default bg-surface-2 opacity-60' : 'cursor-pointer bg-success-soft hover:opacity-90'}`}
          >
            <span class={`flex min-w-0 items-center gap-sm ${pinLoading ? 'text-fg-muted' : 'text-success'}`}>
              <Lock size={16} class="shrink-0" />
              <bdi class={`qualmor-selectable ${DAEMON_VALUE} font-mono text-[1.375rem] font-bold tracking-[0.12em]`}>
                {pinLoading ? props.pin : formatPin(props.pin)}
              </bdi>
            </span>
            <button
              type="button"
              disabled={loading}
              class={`shrink-0 cursor-pointer text-sm disabled:cursor-default ${pinLoading ? 'text-fg-muted' : TEXT_SUCCESS_READABLE}`}
            >
              {pinLoading ? loadingHint : copied === 'pin' ? copiedLabel : copyLabel}
            </button>
          </div>
          <IconButton title={t('main.sessionCard.refreshPinTooltip')} onClick={refreshPin}>
            <RefreshCw size={16} class={spinIf(pinBusy)} />
          </IconButton>
        </div>
      </LabeledField>

      <LabeledField id="monitor-label" label={t('main.sessionCard.monitorLabel')}>
        {/* Drawn by the page, not the toolkit: a native field keeps its own
            light face under the dark theme's light text. */}
        <div class="relative">
          <select
            aria-labelledby="monitor-label"
            value={String(props.selectedMonitor)}
            onChange={(event) => props.onSelectMonitor(Number(event.currentTarget.value))}
            class={`h-10 w-full cursor-pointer appearance-none truncate rounded-md border ${CONTROL_BORDER} bg-surface pr-xl pl-sm text-base text-fg focus:border-brand focus:outline-none focus:ring-2 focus:ring-brand/20`}
          >
            {monitors.map((monitor) => (
              <option key={monitor.index} value={String(monitor.index)} class="bg-surface text-fg">
                {monitorText(monitor)}
              </option>
            ))}
          </select>
          <ChevronDown size={16} class="pointer-events-none absolute top-1/2 right-sm -translate-y-1/2 text-fg-muted" />
        </div>
        <span class="flex min-w-0 items-center gap-xs text-sm text-fg-muted">
          <Monitor size={14} class="shrink-0" />
          <bdi class="truncate" title={selectedResolution}>
            {selectedResolution}
          </bdi>
        </span>
      </LabeledField>

      {!paired && (
        <button
          type="button"
          onClick={props.onShowPairing}
          class={`flex h-10 cursor-pointer items-center justify-center gap-sm rounded-md border ${CONTROL_BORDER} bg-transparent text-base hover:bg-surface-3`}
        >
          <Link size={14} class="text-brand" />
          {t('main.sessionCard.pairAction')}
        </button>
      )}
    </div>
  );
}
