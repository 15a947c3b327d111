import { Check, Eye, LoaderCircle, MousePointer, TriangleAlert, type LucideIcon } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText, type MacPermissionStatus } from '../foundation/host';
import { useTranslation, type TranslationKey } from '../foundation/i18n';
import { useMounted } from '../foundation/useMounted';
import { relaunchApp } from './daemonControl';
import { buttonLook } from './modalDialog';
import { checkPermissions, openSystemPane, requestPermission, restartDaemonInPlace, usePermissionChanges, type PermissionCommand } from './permissions';

type ReinitState = 'idle' | 'reinit' | 'reinitError';

// A host that cannot answer is treated as one that needs nothing.
const ALL_GRANTED: MacPermissionStatus = { os: 'linux', screenRecording: true, accessibility: true, allGranted: true };
export const REINIT_SETTLE_MS = 800;
export const ALLOW_BUSY_MS = 1500;

interface PermissionEntry {
  key: 'screenRecording' | 'accessibility';
  icon: LucideIcon;
  request: PermissionCommand;
  reset: PermissionCommand;
  pane: string;
}

const PERMISSIONS: readonly PermissionEntry[] = [
  {
    key: 'screenRecording',
    icon: Eye,
    request: 'request_screen_recording_access',
    reset: 'reset_and_request_screen_recording',
    pane: 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture',
  },
  {
    key: 'accessibility',
    icon: MousePointer,
    request: 'request_accessibility_access',
    reset: 'reset_and_request_accessibility',
    pane: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility',
  },
];

// Wraps the main view. On macOS the daemon only picks up newly granted
// permissions when it starts, so the first report of everything granted
// restarts it in place once; a helper's disconnection resets that. Elsewhere
// nothing is ever granted at run time: the main view goes through without a
// restart, which would only replace credentials someone may be reading out.
// The overlay asking for permissions only ever shows on macOS while a helper
// is connected.
export function PermissionGate({ children, peerConnected }: { children: ComponentChildren; peerConnected: boolean }) {
  const [status, setStatus] = useState<MacPermissionStatus | null>(null);
  const [reinitState, setReinitState] = useState<ReinitState>('idle');
  const [reinitError, setReinitError] = useState<string | null>(null);
  const [reinitDone, setReinitDone] = useState(false);
  const attempted = useRef(false);
  const isMounted = useMounted();
  // The pause after a restart belongs to this view; the restart itself runs on.
  const settleTimer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => {
    checkPermissions().then(
      (answer) => isMounted() && setStatus(answer),
      () => isMounted() && setStatus(ALL_GRANTED),
    );
    return () => clearTimeout(settleTimer.current);
  }, []);
  usePermissionChanges(setStatus);

  useEffect(() => {
    if (peerConnected) return;
    setReinitDone(false);
    setReinitState('idle');
    setReinitError(null);
    attempted.current = false;
  }, [peerConnected]);

  const allGranted = status?.os === 'macos' && status.allGranted === true;
  useEffect(() => {
    if (!allGranted || attempted.current || reinitState !== 'idle') return;
    attempted.current = true;
    setReinitState('reinit');
    restartDaemonInPlace()
      .then(() => (isMounted() ? new Promise<void>((done) => (settleTimer.current = setTimeout(done, REINIT_SETTLE_MS))) : undefined))
      .then(
        () => {
          if (!isMounted()) return;
          setReinitDone(true);
          setReinitState('idle');
        },
        (error) => {
          const text = errorText(error);
          console.error('restart_daemon_in_place failed:', text);
          if (!isMounted()) return;
          setReinitError(text);
          setReinitState('reinitError');
        },
      );
  }, [allGranted, reinitState]);

  const visible = status?.os === 'macos' && peerConnected && !reinitDone && (!status.allGranted || reinitState !== 'idle');
  return (
    <>
      {children}
      {visible && <PermissionOverlay status={status} reinitState={reinitState} reinitError={reinitError} />}
    </>
  );
}

function PermissionOverlay({ status, reinitState, reinitError }: { status: MacPermissionStatus; reinitState: ReinitState; reinitError: string | null }) {
  const { t } = useTranslation();
  return (
    <div class="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-md backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby="permissions-title" class="max-h-[calc(100vh-4rem)] w-full max-w-[560px] overflow-y-auto rounded-lg border border-border-default bg-surface text-fg shadow-xl">
        <div class="flex items-center gap-sm px-lg pt-lg pb-md">
          <img src="/logo.png" alt="Qualmor" class="size-10" />
          <div>
            <h2 id="permissions-title" class="text-lg leading-tight font-semibold">{t('permissions.title')}</h2>
            <p class="mt-[2px] text-xs leading-tight text-fg-muted">{t('permissions.subtitle')}</p>
          </div>
        </div>
        {reinitState === 'reinit' && (
          <div class="flex flex-col items-center gap-sm px-lg pt-xl pb-lg">
            <LoaderCircle size={28} class="animate-spin text-brand" />
            <p class="text-base font-medium">{t('permissions.reinit.title')}</p>
            <p class="max-w-[420px] text-center text-xs text-fg-muted">{t('permissions.reinit.body')}</p>
          </div>
        )}
        {reinitState === 'reinitError' && (
          <div class="flex flex-col gap-md px-lg pb-lg">
            <div class="flex items-start gap-sm rounded-md border border-danger/40 bg-danger-soft px-md py-sm">
              <TriangleAlert size={16} class="shrink-0 text-danger" />
              <div>
                <p class="font-semibold">{t('permissions.reinit.error')}</p>
                {reinitError && <p class="qualmor-selectable text-xs text-fg-muted">{reinitError}</p>}
              </div>
            </div>
            <button
              type="button"
              class={`self-end rounded-md px-md py-xs text-sm font-medium ${buttonLook(true)}`}
              onClick={relaunchApp}
            >
              {t('permissions.reinit.restartFallback')}
            </button>
          </div>
        )}
        {reinitState === 'idle' && (
          <>
            <p class="px-lg pb-md text-sm text-fg-muted">{t('permissions.body')}</p>
            <div class="flex flex-col gap-sm px-lg pb-lg">
              {PERMISSIONS.map((permission) => (
                <PermissionRow key={permission.key} permission={permission} granted={status[permission.key]} />
              ))}
            </div>
            <div class="flex justify-end rounded-b-lg border-t border-border-default bg-surface-2 px-lg py-md">
              <p class="text-xs text-fg-muted">{t('permissions.autoRefresh')}</p>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export function PermissionRow({ permission, granted }: { permission: PermissionEntry; granted: boolean }) {
  const { t } = useTranslation();
  const [attempts, setAttempts] = useState(0);
  const [busy, setBusy] = useState(false);
  const busyTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(busyTimer.current), []);
  useEffect(() => {
    if (granted) setAttempts(0);
  }, [granted]);

  const allow = async () => {
    if (busy) return;
    setBusy(true);
    clearTimeout(busyTimer.current);
    busyTimer.current = setTimeout(() => setBusy(false), ALLOW_BUSY_MS);
    const attempt = attempts + 1;
    setAttempts(attempt);
    // A second request for a permission the system already refused shows
    // nothing; resetting its entry first makes the system ask again.
    const command = attempt >= 2 ? permission.reset : permission.request;
    try {
      await requestPermission(command);
    } catch (error) {
      console.error('permission', command, 'failed:', error);
    }
    openSystemPane(permission.pane);
  };

  const Icon = permission.icon;
  const title = `permissions.${permission.key}.title` as TranslationKey;
  return (
    <div class={`flex flex-col gap-xs rounded-md border bg-surface-2 px-md py-sm transition-colors ${granted ? 'border-success/40' : 'border-border-default'}`}>
      <div class="flex items-center gap-sm">
        <span class={`flex size-9 shrink-0 items-center justify-center rounded-md ${granted ? 'bg-success-soft text-success' : 'bg-surface-3 text-fg-muted'}`}>
          <Icon size={18} />
        </span>
        <div class="flex-1">
          <div class="flex items-center gap-sm">
            <span class="text-sm font-semibold">{t(title)}</span>
            <PermissionBadge granted={granted} />
          </div>
          <p class="mt-[2px] text-xs text-fg-muted">{t(`permissions.${permission.key}.caption`)}</p>
        </div>
        {!granted && (
          <button
            type="button"
            disabled={busy}
            onClick={allow}
            class={`flex items-center gap-xs rounded-md px-md py-[6px] text-xs font-medium disabled:opacity-60 ${buttonLook(true)}`}
          >
            {busy && <LoaderCircle size={12} class="animate-spin" />}
            {t(attempts >= 2 ? 'permissions.retryHint' : 'permissions.allow')}
          </button>
        )}
      </div>
      {!granted && attempts >= 1 && (
        <p class="ml-[44px] text-xs text-fg-muted">{t(attempts >= 2 ? 'permissions.askingHintRecovery' : 'permissions.askingHint')}</p>
      )}
    </div>
  );
}

function PermissionBadge({ granted }: { granted: boolean }) {
  const { t } = useTranslation();
  return granted ? (
    <span class="flex items-center gap-[2px] rounded-pill bg-success-soft px-[6px] py-[1px] text-[11px] font-medium text-fg">
      <Check size={11} class="text-success" />
      {t('permissions.granted')}
    </span>
  ) : (
    <span class="rounded-pill bg-warning-soft px-[6px] py-[1px] text-[11px] font-medium text-fg">{t('permissions.pending')}</span>
  );
}
