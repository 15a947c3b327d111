import { useEffect, useRef, useState } from 'preact/hooks';
import { endSession, noteConnectionEnded } from '../foundation/connectionNotes';
import { useContextMenuGuard } from '../foundation/contextMenuGuard';
import type { DaemonMethods, MonitorInfo, SessionStatus } from '../foundation/daemon';
import { useDaemonConnection, useDaemonNotification } from '../foundation/daemonConnection';
import { useHelperPresence } from '../foundation/helperPresence';
import { errorCode, errorText, invokeHost } from '../foundation/host';
import { t } from '../foundation/i18n';
import { rpcCall, rpcClient } from '../foundation/rpc';
import { useHostEvent } from '../foundation/useHostEvent';
import { useMounted } from '../foundation/useMounted';
import { toastStore } from '../foundation/toastStore';
import { useConnectionHistory } from './connectionHistory';
import { MainView } from './mainView';
import { useTrayPairedState } from './windowControl';
import { ModalDialog } from '../views/modalDialog';
import { PairingDialog } from '../views/pairingDialog';
import { PairingManagementDialog } from '../views/pairingManagement';
import { PermissionGate } from '../views/permissionGate';
import { daemonStopping, type LastEnd } from '../views/daemonStoppingNotice';
import { UnattendedRevokeDialog } from '../views/unattendedRevokeDialog';

type StartAnswer = DaemonMethods['session.start'][1];
type Modal = 'pairing' | 'pairing-mgmt';

const ignore = () => {};

const failedStart = (failure: unknown): SessionStatus => ({
  State: 'error',
  SessionId: null,
  Pin: null,
  PublicEndpoint: null,
  PeerConnected: false,
  Message: errorText(failure),
});

const hasState = (answer: unknown): boolean => typeof answer === 'object' && answer !== null && 'State' in answer;

// Once per main page: the version to show.
function useStartup(setAppVersion: (version: string) => void) {
  const isMounted = useMounted();
  useEffect(() => {
    invokeHost('plugin:app|version').then((version) => isMounted() && setAppVersion(version), ignore);
  }, []);
}

// Owns the session as the daemon reports it. Where a helper shows (the
// indicator, main minimised, main back when the helper leaves) the shell
// decides on the history's reports.
export function MainApp() {
  useContextMenuGuard();
  const [session, setSession] = useState<SessionStatus>();
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const [selectedMonitor, setSelectedMonitor] = useState(0);
  const [appVersion, setAppVersion] = useState<string>();
  const [sessionError, setSessionError] = useState<string>();
  const [stopping, setStopping] = useState<LastEnd>();
  const [unattended, setUnattended] = useState(false);
  const [restartBusy, setRestartBusy] = useState(false);
  const [modal, setModal] = useState<Modal>();
  const [credentialsShown, setCredentialsShown] = useState(false);
  // Whether the helper's arrival was seen, which connection to the daemon
  // is the current one, and the text of the last failure to reach one.
  const live = useRef<{ helperSeen: boolean; generation: number; failure?: string }>({ helperSeen: false, generation: 0 });
  const isMounted = useMounted();
  useConnectionHistory(session?.SessionId ?? undefined, unattended);

  // A start answer with a state replaces the session and decides the error
  // text; one without a state is a refusal only when a user asked.
  const adoptStartAnswer = (answer: StartAnswer | undefined, userAsked: boolean) => {
    if (!isMounted()) return;
    if (answer && hasState(answer)) {
      setSession(answer);
      setSessionError(answer.State === 'error' ? answer.Message || t('app.session.unknownStartError') : undefined);
    } else if (userAsked && answer?.success !== true) {
      setSessionError(answer?.message || t('app.session.startFailed'));
    }
  };

  const startSession = async () => {
    setRestartBusy(true);
    // A person asked: a connection that failed to start may be tried again.
    rpcClient.resume();
    try {
      adoptStartAnswer(await rpcCall('session.start'), true);
    } catch (failure) {
      if (isMounted()) setSessionError(errorText(failure));
    } finally {
      if (isMounted()) setRestartBusy(false);
    }
  };

  // The shell gave up on a daemon that keeps stopping: it clears its count
  // and starts one, which every page then follows.
  const tryDaemonAgain = async () => {
    setRestartBusy(true);
    try {
      await invokeHost('retry_daemon');
      rpcClient.resume();
      await rpcClient.ensureConnected();
    } catch (failure) {
      if (isMounted()) failedDaemon(errorText(failure), errorCode(failure));
    } finally {
      if (isMounted()) setRestartBusy(false);
    }
  };

  // The shell could not give a daemon; one that keeps stopping gets its own
  // notice.
  const failedDaemon = (text: string, code: string | undefined) => {
    setSessionError(text);
    setStopping(daemonStopping(text, code));
  };

  // Everything shown comes from the daemon of the current connection: each
  // new one is read afresh, and a lost one takes its session off the screen.
  useDaemonConnection((change) => {
    const state = live.current;
    if (!isMounted()) return;
    state.generation += 1;
    if (change.state === 'open') {
      // The failure to reach a daemon is over.
      setSessionError((current) => (current === state.failure ? undefined : current));
      setStopping(undefined);
      return void readDaemon(state.generation);
    }
    // The helper went with the daemon.
    if (state.helperSeen) {
      void noteConnectionEnded('daemonLost');
      helperDisconnected();
    }
    setSession(undefined);
    if (change.state === 'failed') {
      // Nothing is reachable while no daemon runs, unattended access included.
      setUnattended(false);
      state.failure = change.error;
      failedDaemon(change.error, change.code);
    }
  });

  // Reads what the daemon of connection `generation` holds; a newer
  // connection makes the rest of the answers moot.
  const readDaemon = async (generation: number) => {
    const current = () => isMounted() && live.current.generation === generation;
    rpcCall('monitor.list').then((answer) => {
      const list = answer?.monitors;
      if (!current() || !Array.isArray(list)) return;
      setMonitors(list);
      const primary = list.find((monitor) => monitor.isPrimary === true);
      if (primary) setSelectedMonitor(primary.index);
    }, ignore);
    rpcCall('unattended.status').then((answer) => current() && setUnattended(answer?.enrolled === true), ignore);
    const status = await rpcCall('session.status').catch(() => undefined);
    if (!current()) return;
    // A session the daemon already holds (or that failed) is shown as it
    // is; only otherwise is a new one asked for.
    if (status?.State === 'registered' || status?.State === 'error') return setSession(status);
    const answer = await rpcCall('session.start').catch(failedStart);
    if (current()) adoptStartAnswer(answer, false);
  };

  const helperConnected = () => {
    live.current.helperSeen = true;
    setSession((current) => current && { ...current, PeerConnected: true });
  };

  const helperDisconnected = () => {
    const state = live.current;
    setSession((current) => current && { ...current, PeerConnected: false });
    if (!state.helperSeen) return;
    state.helperSeen = false;
    // An attended session is over once its helper leaves; an unattended
    // host stays reachable and out of the way.
    if (!unattended) setSessionError(t('app.session.ended'));
  };

  useStartup(setAppVersion);

  useDaemonNotification('session.started', (params) => {
    setSession(params ?? undefined);
    setSessionError(undefined);
    setRestartBusy(false);
    live.current.helperSeen = false;
  });
  useDaemonNotification('session.credentials_ready', (params) => {
    const { sessionId, pin } = params ?? {};
    if (!sessionId || !pin) return;
    setSession((previous) => ({
      SessionId: sessionId,
      Pin: pin,
      ...(previous
        ? { State: previous.State, PeerConnected: previous.PeerConnected, Message: previous.Message }
        : { State: 'registered', PeerConnected: false }),
    }));
    setSessionError(undefined);
  });
  useDaemonNotification('session.refreshed', (params) => {
    const pin = params?.pin;
    if (pin) setSession((current) => current && { ...current, Pin: pin });
  });
  useHelperPresence((change) => (change === 'connected' ? helperConnected() : helperDisconnected()));
  useDaemonNotification('session.stopped', (params) => setSession(params ?? undefined));
  useDaemonNotification('session.error', (params) => {
    const message = params?.message;
    setSession((current) => current && { ...current, State: 'error', Message: message || t('app.session.genericError') });
    setSessionError(message || t('app.session.unknownStartError'));
  });
  // Unattended access that lasts: enabling it starts the program with the
  // desktop (and says so), revoking takes back only what enabling added.
  useDaemonNotification('unattended.completed', () => {
    setUnattended(true);
    invokeHost('autostart_with_unattended', { enabled: true }).then(
      (added) => added && toastStore.info(t('main.toast.autostartOn')),
      (failure) => toastStore.error(t('main.toast.autostartFailed', { error: errorText(failure) })),
    );
  });
  const revoked = () => {
    setUnattended(false);
    invokeHost('autostart_with_unattended', { enabled: false }).catch(ignore);
  };
  useDaemonNotification('unattended.revoked-local', revoked);
  useDaemonNotification('host.unattended_revoked', revoked);

  useEffect(() => {
    if (session?.SessionId && session.Pin) setCredentialsShown(true);
  }, [session]);

  // A daemon that stopped answering takes its credentials off the screen at
  // once; the shell ends it unless a helper is connected, and the next
  // session replaces the notice.
  useHostEvent('daemon-responding', ({ payload }) => {
    const text = t('app.session.notResponding');
    setSessionError((current) => (!payload ? text : current === text ? undefined : current));
  });

  // The tray's pairing entry: the pairings of a paired host, else the way to
  // pair it.
  useHostEvent('pairing:manage-requested', () => setModal(unattended ? 'pairing-mgmt' : 'pairing'));
  useTrayPairedState(unattended);

  const closeModal = () => setModal(undefined);
  return (
    <div data-testid="view-main" class="h-full">
      <PermissionGate peerConnected={session?.PeerConnected === true}>
        <MainView
          sessionId={session?.SessionId ?? undefined}
          pin={session?.Pin ?? undefined}
          appVersion={appVersion}
          sessionError={sessionError}
          stopping={stopping}
          credentialsShown={credentialsShown}
          monitors={
            monitors.length
              ? monitors.map(({ index, name, resolution }) => ({ index, name, resolution }))
              : undefined
          }
          selectedMonitor={selectedMonitor}
          paired={unattended}
          relayConnected={session?.State === 'registered'}
          retryingSession={restartBusy}
          helperConnected={session?.PeerConnected === true}
          onEndSession={() => void endSession()}
          onRefreshPin={() => rpcCall('session.refreshPin')}
          onNewSession={startSession}
          onSelectMonitor={setSelectedMonitor}
          onShowPairing={() => setModal('pairing')}
          onShowPairingMgmt={() => setModal('pairing-mgmt')}
          onRetrySession={() => void startSession()}
          onTryDaemonAgain={() => void tryDaemonAgain()}
        />
        <UnattendedRevokeDialog />
        <ModalDialog open={modal === 'pairing'} onClose={closeModal} labelledBy="pairing-title">
          <PairingDialog onClose={closeModal} />
        </ModalDialog>
        <ModalDialog open={modal === 'pairing-mgmt'} onClose={closeModal} maxWidthClass="max-w-[640px]"
          labelledBy="pairing-mgmt-title"
        >
          <PairingManagementDialog onClose={closeModal} />
        </ModalDialog>
      </PermissionGate>
    </div>
  );
}
