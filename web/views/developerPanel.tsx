import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorCode, errorText, type EndpointDescriptor } from '../foundation/host';
import { t, useTranslation } from '../foundation/i18n';
import { answerOf, isResponse, PendingRequests, readFrame, socketAddress, type RpcResponse } from '../foundation/jsonRpc';
import { CONNECT_TIMEOUT_MS } from '../foundation/rpc';
import { retryDaemon, showWindow, startDaemon, stopDaemon } from './daemonControl';
import { DaemonStoppingNotice, daemonStopping } from './daemonStoppingNotice';
import { useMounted } from '../foundation/useMounted';
import { buttonLook } from './modalDialog';

type Phase = 'connecting' | 'connected' | 'error';
interface DaemonStatus {
  role?: string;
  uptimeSeconds?: number;
}

// The panel's own JSON-RPC link, apart from the page's shared client: no
// reconnection and no time-outs, so what the daemon does shows unfiltered.
export class PanelSocket {
  socket: WebSocket | null = null;
  readonly pending = new PendingRequests<{ resolve: (response: RpcResponse) => void }>();
  #cancelOpen: () => void = () => {};

  // Resolves once open; a socket error is only reported, the time-out
  // decides. Opening again abandons the earlier socket: it is closed and
  // deaf, and its open, error or time-out reach nobody.
  open(url: string, onError: () => void): Promise<void> {
    this.close();
    const socket = new WebSocket(url);
    this.socket = socket;
    socket.onmessage = (event) => this.#receive(event.data);
    socket.onerror = onError;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(t('lib.rpc.connectTimeout'))), CONNECT_TIMEOUT_MS);
      this.#cancelOpen = () => clearTimeout(timer);
      socket.onopen = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  }

  // A daemon error reads as its code and message.
  request<T>(method: string): Promise<T> {
    const socket = this.socket;
    if (!socket || socket.readyState !== WebSocket.OPEN) return Promise.reject(new Error(t('lib.rpc.notOpen')));
    return new Promise<RpcResponse>((resolve) => this.pending.send(socket, method, undefined, { resolve })).then(
      (response) => answerOf(response, (error) => `${error.code}: ${error.message}`) as T,
    );
  }

  // Notifications are not the panel's business.
  #receive(data: unknown): void {
    const frame = readFrame(data);
    if (frame && isResponse(frame)) this.pending.answer(frame);
  }

  close(): void {
    this.#cancelOpen();
    const socket = this.socket;
    if (!socket) return;
    socket.onopen = socket.onerror = socket.onmessage = null;
    socket.close();
  }
}

// A diagnostic page (window "dev"): starts the daemon through the shell,
// talks to it directly and shows endpoint, role, uptime and round-trip.
export function DeveloperPanel() {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<Phase>('connecting');
  // The failure as it came, its code included; shown as its text.
  const [error, setError] = useState<unknown>(null);
  const [endpoint, setEndpoint] = useState<EndpointDescriptor | null>(null);
  const [status, setStatus] = useState<DaemonStatus | null>(null);
  const [roundTrip, setRoundTrip] = useState<number | null>(null);
  const link = useRef(new PanelSocket()).current;

  const ping = async () => {
    const started = performance.now();
    try {
      await link.request('ping');
      setRoundTrip(performance.now() - started);
    } catch (failure) {
      setError(failure);
    }
  };
  // Only the latest attempt of a mounted panel may change what it shows.
  const isMounted = useMounted();
  const attempt = useRef(0);
  const connect = async () => {
    const mine = ++attempt.current;
    const current = () => isMounted() && attempt.current === mine;
    setPhase('connecting');
    setError(null);
    try {
      const found = await startDaemon();
      if (!current()) return;
      setEndpoint(found);
      await link.open(socketAddress(found), () => setError(t('lib.rpc.connectError')));
      if (!current()) return;
      setPhase('connected');
      const answer = await link.request<DaemonStatus>('getStatus');
      if (!current()) return;
      setStatus(answer);
      await ping();
    } catch (failure) {
      if (!current()) return;
      setError(failure);
      setPhase('error');
    }
  };
  useEffect(() => {
    void connect();
    return () => link.close();
  }, []);

  // The shell gave up on a daemon that keeps stopping: it is asked once more.
  const [retrying, setRetrying] = useState(false);
  const tryAgain = async () => {
    setRetrying(true);
    try {
      await retryDaemon();
      await connect();
    } catch (failure) {
      if (isMounted()) setError(failure);
    } finally {
      if (isMounted()) setRetrying(false);
    }
  };
  const stopping = error === null ? undefined : daemonStopping(errorText(error), errorCode(error));

  const stop = async () => {
    link.close();
    await stopDaemon();
    setEndpoint(null);
    setStatus(null);
    setRoundTrip(null);
  };
  const connected = phase === 'connected';
  const dot = { connecting: 'bg-warning animate-pulse', connected: 'bg-success', error: 'bg-danger' }[phase];

  return (
    <div data-testid="view-dev" class="min-h-full bg-surface py-lg">
      <div class="mx-auto flex max-w-[32rem] flex-col px-md">
        <header class="mb-lg">
          <h1 class="text-2xl font-semibold tracking-tight">{t('dev.title')}</h1>
          <p class="mt-xs text-fg-muted">{t('dev.subtitle')}</p>
        </header>
        <div class="flex flex-col gap-sm rounded-lg border border-border-default bg-surface-raised p-md">
          <div class="flex items-center gap-sm">
            <span class={`size-4 rounded-full ${dot}`} />
            <span class="text-sm text-fg-muted" data-testid="dev-phase">{t(`dev.phase.${phase}`)}</span>
          </div>
          {stopping !== undefined && <DaemonStoppingNotice lastEnd={stopping} busy={retrying} onTryAgain={() => void tryAgain()} />}
          {error !== null && (
            <p data-testid="dev-error" class="rounded-md border border-danger/20 bg-danger-soft px-sm py-xs text-sm text-danger">{errorText(error)}</p>
          )}
          {endpoint && (
            <Fields
              rows={[
                [t('dev.fields.endpoint'), endpoint.Url],
                [t('dev.fields.pid'), String(endpoint.ProcessId)],
                [t('dev.fields.schema'), `v${endpoint.SchemaVersion}`],
              ]}
            />
          )}
          {status && (
            <div class="border-t border-border-default pt-sm">
              <Fields
                rows={[
                  [t('dev.fields.role'), status.role],
                  [t('dev.fields.uptime'), `${Number(status.uptimeSeconds).toFixed(1)} s`],
                  ...(roundTrip === null ? [] : [[t('dev.fields.ping'), `${roundTrip.toFixed(2)} ms`] as [string, string]]),
                ]}
              />
            </div>
          )}
        </div>
        <div class="mt-md flex flex-wrap gap-sm">
          <PanelButton primary disabled={!connected} onClick={ping}>{t('dev.actions.ping')}</PanelButton>
          <PanelButton primary disabled={!connected} onClick={() => link.request<DaemonStatus>('getStatus').then(setStatus, () => {})}>
            {t('dev.actions.refreshStatus')}
          </PanelButton>
          <PanelButton disabled={!connected} onClick={stop}>{t('dev.actions.stopDaemon')}</PanelButton>
          <PanelButton onClick={connect}>{t('dev.actions.reconnect')}</PanelButton>
          <PanelButton onClick={() => showWindow(WINDOWS.pairing)}>{t('dev.actions.openPairing')}</PanelButton>
          <PanelButton onClick={() => showWindow(WINDOWS.pairingManagement)}>
            {t('dev.actions.openPairingMgmt')}
          </PanelButton>
        </div>
      </div>
    </div>
  );
}

function Fields({ rows }: { rows: [string, string | undefined][] }) {
  return (
    <dl class="grid grid-cols-[auto_1fr] gap-x-md gap-y-xs text-sm">
      {rows.map(([label, value]) => (
        <>
          <dt>{label}</dt>
          <dd class="font-mono text-xs break-all">{value}</dd>
        </>
      ))}
    </dl>
  );
}

function PanelButton({ primary = false, disabled = false, onClick, children }: { primary?: boolean; disabled?: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      class={`rounded-md px-md py-xs text-sm font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-brand disabled:cursor-not-allowed disabled:opacity-50 ${buttonLook(primary)}`}
    >
      {children}
    </button>
  );
}
