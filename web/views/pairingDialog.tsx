import { Check, X } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../foundation/host';
import { t, useTranslation } from '../foundation/i18n';
import { CONTROL_BORDER } from '../foundation/tones';
import { useMounted } from '../foundation/useMounted';
import { formatCountdown } from './format';
import { DialogButton, SectionCard } from './modalDialog';
import { cancelPairing, enrolHost, hearPairingOutcome, startPairing } from './pairing';
import { QrCode } from './qrCode';

export type PairingState =
  | { kind: 'loading' }
  | { kind: 'waiting'; pairingUrl: string; deviceName: string; deviceId: string; expiresAt: string }
  | { kind: 'success' }
  | { kind: 'error'; message: string };

export type PairingDisplay =
  | { kind: 'waiting'; pairingUrl: string; deviceName: string; deviceId: string; countdownSeconds: number }
  | { kind: 'success' }
  | { kind: 'error'; message: string };

const PAIRING_SECONDS = 300;

// While the start request runs the panel already shows its waiting layout,
// with placeholders and a countdown that does not run.
export function displayState(state: PairingState, countdownSeconds: number): PairingDisplay {
  switch (state.kind) {
    case 'loading':
      return { kind: 'waiting', pairingUrl: '', deviceName: '—', deviceId: '—', countdownSeconds: 0 };
    case 'waiting':
      return { kind: 'waiting', pairingUrl: state.pairingUrl, deviceName: state.deviceName, deviceId: state.deviceId, countdownSeconds };
    default:
      return state;
  }
}

const failure = (message?: string): PairingState => ({ kind: 'error', message: message || t('app.pairing.failed') });

// Asks the daemon for a pairing, shows it and waits for its outcome; once
// confirmed, enrols the host for unattended access. Mounted afresh for each
// opening; on unmount it drops late answers and cancels the open pairing.
export function PairingDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<PairingState>({ kind: 'loading' });
  const [countdown, setCountdown] = useState(PAIRING_SECONDS);
  const isMounted = useMounted();
  const settle = (next: PairingState) => isMounted() && setState(next);

  const start = async () => {
    try {
      const answer = await startPairing();
      if (!isMounted()) return;
      if (answer?.success !== true || !answer.pairingUrl) return settle(failure(answer?.message));
      setCountdown(PAIRING_SECONDS);
      settle({
        kind: 'waiting',
        pairingUrl: answer.pairingUrl,
        deviceName: answer.deviceName ?? '',
        deviceId: answer.deviceId ?? '',
        expiresAt: answer.expiresAt ?? '',
      });
    } catch (error) {
      settle(failure(errorText(error)));
    }
  };

  const enrol = async () => {
    try {
      const answer = await enrolHost();
      settle(answer?.success === true ? { kind: 'success' } : failure(answer?.message));
    } catch (error) {
      settle(failure(errorText(error)));
    }
  };

  useEffect(() => {
    // A pairing left open by an earlier attempt would otherwise linger.
    void cancelPairing();
    const stop = hearPairingOutcome(
      () => void enrol(),
      (reason) => settle({ kind: 'error', message: t('app.pairing.expired', { reason: reason || t('app.pairing.expiredReason') }) }),
      (message) => settle(failure(message)),
    );
    void start();
    return () => {
      stop();
      void cancelPairing();
    };
  }, []);

  const waiting = state.kind === 'waiting';
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(() => setCountdown((seconds) => Math.max(0, seconds - 1)), 1000);
    return () => clearInterval(timer);
  }, [waiting]);

  return (
    <PairingPanel
      state={displayState(state, countdown)}
      onClose={onClose}
      onCancel={() => {
        void cancelPairing();
        onClose();
      }}
      onRetry={() => {
        setState({ kind: 'loading' });
        void start();
      }}
    />
  );
}

interface PairingPanelProps {
  state: PairingDisplay;
  onCancel: () => void;
  onClose: () => void;
  onRetry: () => void;
}

export function PairingPanel({ state, onCancel, onClose, onRetry }: PairingPanelProps) {
  const { t } = useTranslation();
  return (
    <div class="flex flex-col p-lg">
      <div class="mb-md flex flex-col items-center gap-sm text-center">
        <h2 id="pairing-title" class="text-2xl font-semibold">{t('pairing.title')}</h2>
        <p class="text-base text-fg-muted">{t('pairing.subtitle')}</p>
      </div>
      <div class="flex flex-1 flex-col items-center justify-center">
        {state.kind === 'waiting' ? (
          <WaitingView {...state} />
        ) : (
          <Outcome
            success={state.kind === 'success'}
            title={t(state.kind === 'success' ? 'pairing.success.title' : 'pairing.error.title')}
            body={state.kind === 'success' ? t('pairing.success.body') : state.message}
          />
        )}
      </div>
      <div class="mt-md flex justify-center gap-sm">
        {state.kind === 'success' ? (
          <DialogButton primary onClick={onClose}>{t('common.close')}</DialogButton>
        ) : (
          <DialogButton onClick={onCancel}>{t('common.cancel')}</DialogButton>
        )}
        {state.kind === 'error' && <DialogButton primary onClick={onRetry}>{t('pairing.retry')}</DialogButton>}
      </div>
    </div>
  );
}

// Laid out to be seen whole in the main window (720 × 560): the code
// beside the host and its status, the link under both. The code gives way
// to a short window, down to a size a phone still reads.
function WaitingView({ pairingUrl, deviceName, deviceId, countdownSeconds }: Extract<PairingDisplay, { kind: 'waiting' }>) {
  const { t } = useTranslation();
  return (
    <div class="grid w-full max-w-[480px] grid-cols-[auto_1fr] gap-md">
      <SectionCard>
        <div class="w-fit rounded-md bg-white p-md [&>svg]:size-[clamp(140px,calc(90vh-320px),300px)]">
          <QrCode value={pairingUrl} />
        </div>
      </SectionCard>
      <div class="flex min-w-0 flex-col gap-md">
        <SectionCard>
          <div class="flex items-center justify-center gap-sm">
            <span class="size-3 shrink-0 animate-splash-pulse rounded-full bg-pairing-waiting" />
            <span class="text-base">{t('pairing.waiting.waitingForConfirm')}</span>
          </div>
          <p class="mt-xs text-center text-sm text-fg-muted" data-testid="pairing-countdown">
            {t('pairing.waiting.validFor', { countdown: formatCountdown(countdownSeconds) })}
          </p>
        </SectionCard>
        <SectionCard>
          <h3 class="mb-sm text-base font-semibold">{t('pairing.waiting.deviceInfo')}</h3>
          <dl class="grid grid-cols-[auto_1fr] gap-x-md gap-y-xs">
            <dt class="text-fg-muted">{t('pairing.waiting.deviceName')}</dt>
            <dd class="font-semibold break-all">{deviceName}</dd>
            <dt class="text-fg-muted">{t('pairing.waiting.deviceId')}</dt>
            <dd class="font-mono text-sm break-all text-fg-muted">{deviceId}</dd>
          </dl>
        </SectionCard>
      </div>
      <label class="col-span-2 flex flex-col gap-xs text-center text-sm text-fg-muted">
        {t('pairing.waiting.orOpenLink')}
        <input
          readOnly
          value={pairingUrl}
          onFocus={(event) => event.currentTarget.select()}
          class={`w-full rounded-md border ${CONTROL_BORDER} bg-surface-2 px-md py-xs text-center font-mono text-sm text-fg`}
        />
      </label>
    </div>
  );
}

function Outcome({ success, title, body }: { success: boolean; title: string; body: string }) {
  const Icon = success ? Check : X;
  return (
    <div class="flex max-w-[420px] flex-col items-center text-center">
      <div class={`mb-lg flex size-[100px] items-center justify-center rounded-full ${success ? 'bg-pairing-success' : 'bg-pairing-failure'}`}>
        <Icon size={60} strokeWidth={3} class="text-white" />
      </div>
      <h3 class={`text-2xl font-semibold ${success ? 'text-pairing-success' : 'text-pairing-failure'}`}>{title}</h3>
      <p class="mt-sm text-base text-fg-muted">{body}</p>
    </div>
  );
}
