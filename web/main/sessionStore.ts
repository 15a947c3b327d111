import { batcher } from '../foundation/batcher';
import { noteConnectionEnded } from '../foundation/connectionNotes';
import type { DaemonMethods, DaemonNotifications, MonitorInfo, SessionStatus } from '../foundation/daemon';
import { followConnection } from '../foundation/daemonConnection';
import { helperPresence } from '../foundation/helperPresence';
import { errorCode, errorText, hearHost, invokeHost, tellHost } from '../foundation/host';
import { t, type TranslationKey } from '../foundation/i18n';
import { rpcCall, rpcClient, type ConnectionChange, type NotificationHandler } from '../foundation/rpc';
import { toastStore } from '../foundation/toastStore';
import { Listeners } from '../foundation/useStore';
import { daemonStopping, type LastEnd } from '../views/daemonStoppingNotice';

// What went wrong: the text the daemon or the shell gave, or a text of the
// page's own, kept as its key so that it is worded in the language of the
// moment it is shown.
export type SessionError = string | { key: TranslationKey };

// The one value of a daemon that stopped answering, told apart by identity.
export const NOT_RESPONDING: SessionError = { key: 'app.session.notResponding' };

// The helper count is drawn a few times a second at most: a daemon whose
// helpers flap changes it thousands of times.
export const PEER_COUNT_DRAW_INTERVAL_MS = 250;

export interface SessionState {
  session?: SessionStatus;
  // Undefined until the daemon lists a display.
  monitors?: MonitorInfo[];
  selectedMonitor: number;
  appVersion?: string;
  sessionError?: SessionError;
  // The daemon's last end once the shell gave up on one that keeps stopping.
  stopping?: LastEnd;
  // Enrolled for unattended access.
  paired: boolean;
  // A start or a try again asked for by hand is under way.
  retryingSession: boolean;
  // Whether an ID and PIN were shown in this run.
  credentialsShown: boolean;
  peerCount: number;
}

type StartAnswer = DaemonMethods['session.start'][1];
type Handlers = { [N in keyof DaemonNotifications]?: (params: DaemonNotifications[N] | undefined) => void };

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

const failure = (text: string | null | undefined, key: TranslationKey): SessionError => text || { key };

// The main page's session as the daemon reports it, and what the user asks
// of it. Everything shown comes from the daemon of the current connection:
// each new one is read afresh, and a lost one takes its session off the
// screen.
export function createSessionStore() {
  const listeners = new Listeners();
  let state: SessionState = { selectedMonitor: 0, paired: false, retryingSession: false, credentialsShown: false, peerCount: 0 };
  // Whether the helper's arrival was seen, which connection to the daemon
  // is the current one (a stopped store has none), and the text of the last
  // failure to reach one.
  let helperSeen = false;
  let generation = 0;
  let reachFailure: string | undefined;

  const set = (change: Partial<SessionState>) => {
    state = { ...state, ...change };
    if (state.session?.SessionId && state.session.Pin) state.credentialsShown = true;
    listeners.notify();
  };
  const changeSession = (change: Partial<SessionStatus>) => state.session && set({ session: { ...state.session, ...change } });

  // A start answer with a state replaces the session and decides the error;
  // one without a state is a refusal only when a user asked.
  const adoptStartAnswer = (answer: StartAnswer | undefined, userAsked: boolean) => {
    if (answer && hasState(answer)) {
      set({ session: answer, sessionError: answer.State === 'error' ? failure(answer.Message, 'app.session.unknownStartError') : undefined });
    } else if (userAsked && answer?.success !== true) {
      set({ sessionError: failure(answer?.message, 'app.session.startFailed') });
    }
  };

  // The shell could not give a daemon; one that keeps stopping gets its own
  // notice.
  const failedDaemon = (text: string, code: string | undefined) => set({ sessionError: text, stopping: daemonStopping(text, code) });

  // Reads what the daemon of connection `mine` holds; a newer connection
  // makes the rest of the answers moot.
  const readDaemon = async (mine: number) => {
    const current = () => generation === mine;
    rpcCall('monitor.list').then((answer) => {
      const list = answer?.monitors;
      if (!current() || !Array.isArray(list)) return;
      const primary = list.find((monitor) => monitor.isPrimary === true);
      set({ monitors: list[0] ? list : undefined, ...(primary && { selectedMonitor: primary.index }) });
    }, ignore);
    rpcCall('unattended.status').then((answer) => current() && set({ paired: answer?.enrolled === true }), ignore);
    const status = await rpcCall('session.status').catch(() => undefined);
    if (!current()) return;
    // A session the daemon already holds (or that failed) is shown as it
    // is; only otherwise is a new one asked for.
    if (status?.State === 'registered' || status?.State === 'error') return set({ session: status });
    const answer = await rpcCall('session.start').catch(failedStart);
    if (current()) adoptStartAnswer(answer, false);
  };

  const helperLeft = () => {
    changeSession({ PeerConnected: false });
    if (!helperSeen) return;
    helperSeen = false;
    // An attended session is over once its helper leaves; an unattended
    // host stays reachable and out of the way.
    if (!state.paired) set({ sessionError: { key: 'app.session.ended' } });
  };

  const connectionChanged = (change: ConnectionChange) => {
    const mine = ++generation;
    if (change.state === 'open') {
      // The failure to reach a daemon is over.
      set({ sessionError: state.sessionError === reachFailure ? undefined : state.sessionError, stopping: undefined });
      return void readDaemon(mine);
    }
    // The helper went with the daemon.
    if (helperSeen) {
      void noteConnectionEnded('daemonLost');
      helperLeft();
    }
    set({ session: undefined });
    if (change.state === 'failed') {
      // Nothing is reachable while no daemon runs, unattended access included.
      reachFailure = change.error;
      set({ paired: false });
      failedDaemon(change.error, change.code);
    }
  };

  // Unattended access that lasts: enabling it starts the program with the
  // desktop (and says so), revoking takes back only what enabling added.
  const revoked = () => {
    set({ paired: false });
    tellHost('autostart_with_unattended', { enabled: false });
  };
  const counts = batcher<number>((news) => set({ peerCount: news.pop()! }), PEER_COUNT_DRAW_INTERVAL_MS);
  const handlers: Handlers = {
    'session.started': (params) => {
      helperSeen = false;
      set({ session: params, sessionError: undefined, retryingSession: false });
    },
    'session.credentials_ready': (params) => {
      const { sessionId, pin } = params ?? {};
      if (!sessionId || !pin) return;
      const previous = state.session;
      set({
        session: {
          SessionId: sessionId,
          Pin: pin,
          ...(previous
            ? { State: previous.State, PeerConnected: previous.PeerConnected, Message: previous.Message }
            : { State: 'registered', PeerConnected: false }),
        },
        sessionError: undefined,
      });
    },
    'session.refreshed': (params) => params?.pin && changeSession({ Pin: params.pin }),
    'session.stopped': (params) => set({ session: params }),
    'session.error': (params) => {
      const message = params?.message;
      changeSession({ State: 'error', Message: message || t('app.session.genericError') });
      set({ sessionError: failure(message, 'app.session.unknownStartError') });
    },
    'unattended.completed': () => {
      set({ paired: true });
      invokeHost('autostart_with_unattended', { enabled: true }).then(
        (added) => added && toastStore.info(t('main.toast.autostartOn')),
        (failure) => toastStore.error(t('main.toast.autostartFailed', { error: errorText(failure) })),
      );
    },
    'unattended.revoked-local': revoked,
    'host.unattended_revoked': revoked,
    'host.peer_count_changed': (params) => typeof params?.count === 'number' && counts.push(params.count),
    'host.primary_promoted': () => toastStore.info(t('main.toast.primaryPromoted')),
  };

  return {
    subscribe: listeners.subscribe,
    getSnapshot: () => state,

    // Follows the daemon, its helpers and the shell's heartbeat until the
    // returned function is called.
    start(): () => void {
      invokeHost('plugin:app|version').then((appVersion) => set({ appVersion }), ignore);
      const stops = [
        ...Object.entries(handlers).map(([method, handler]) => rpcClient.subscribe(method, handler as NotificationHandler)),
        helperPresence.subscribe((change) => {
          if (change === 'left') return helperLeft();
          helperSeen = true;
          changeSession({ PeerConnected: true });
        }),
        // A daemon that stopped answering takes its credentials off the
        // screen at once; the shell ends it unless a helper is connected,
        // and the next session replaces the notice.
        hearHost('daemon-responding', ({ payload }) =>
          set({ sessionError: !payload ? NOT_RESPONDING : state.sessionError === NOT_RESPONDING ? undefined : state.sessionError }),
        ),
        followConnection(connectionChanged),
      ];
      return () => {
        generation += 1;
        counts.cancel();
        stops.forEach((stop) => stop());
      };
    },

    selectMonitor: (selectedMonitor: number) => set({ selectedMonitor }),
    refreshPin: () => rpcCall('session.refreshPin'),

    async startSession(): Promise<void> {
      set({ retryingSession: true });
      // A person asked: a connection that failed to start may be tried again.
      rpcClient.resume();
      try {
        adoptStartAnswer(await rpcCall('session.start'), true);
      } catch (failure) {
        set({ sessionError: errorText(failure) });
      }
      set({ retryingSession: false });
    },

    // The shell gave up on a daemon that keeps stopping: it clears its count
    // and starts one, which every page then follows.
    async tryDaemonAgain(): Promise<void> {
      set({ retryingSession: true });
      try {
        await invokeHost('retry_daemon');
        rpcClient.resume();
        await rpcClient.ensureConnected();
      } catch (failure) {
        failedDaemon(errorText(failure), errorCode(failure));
      }
      set({ retryingSession: false });
    },
  };
}
