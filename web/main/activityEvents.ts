import type { DaemonNotifications } from '../foundation/daemon';
import type { t as translate } from '../foundation/i18n';
import { rpcSubscribe } from '../foundation/rpc';

export type LogLevel = 'success' | 'info' | 'warn' | 'error';

// Params come from another process and are read member by member.
type Params = any;
export type LogRow = [LogLevel, (params: Params) => string];

// The notifications the activity log records, each with its level and how
// its line is worded in the language of `t`. The three diagnostics rows read
// their params without looking first: a malformed one throws, and the log
// then writes the method name instead of a line that would mislead.
function aNumber(value: unknown): number {
  if (typeof value !== 'number') throw new TypeError('not a number');
  return value;
}

function activityEvents(t: typeof translate): Partial<Record<keyof DaemonNotifications, LogRow>> {
  const unknown = t('common.unknown');
  const orQ = (value: unknown) => value ?? '?';
  return {
    'session.started': ['success', () => t('activityLog.events.sessionStarted')],
    'session.refreshed': ['info', (p) => t('activityLog.events.sessionRefreshed', { pin: p?.pin ?? t('activityLog.placeholder') })],
    'session.peer_connected': ['success', () => t('activityLog.events.peerConnected')],
    'session.peer_disconnected': ['warn', () => t('activityLog.events.peerDisconnected')],
    'session.peer_candidates': [
      'info',
      (p) => t('activityLog.events.peerCandidates', { count: Array.isArray(p?.candidates) ? p.candidates.length : 0 }),
    ],
    'session.peer_ready': ['info', () => t('activityLog.events.peerReady')],
    'session.punch_now': ['info', () => t('activityLog.events.punchNow')],
    'session.stopped': ['info', () => t('activityLog.events.sessionStopped')],
    'session.error': ['error', (p) => t('activityLog.events.sessionError', { message: p?.message ?? unknown })],
    'capture.started': ['success', (p) => t('activityLog.events.captureStarted', { fps: orQ(p?.fps) })],
    'capture.stopped': ['info', () => t('activityLog.events.captureStopped')],
    'capture.network_profile': [
      'info',
      (p) =>
        t('activityLog.events.networkProfile', {
          classification: orQ(p.classification),
          natType: orQ(p.natType),
          budget: orQ(p.burstBudget),
        }),
    ],
    'capture.keyframe_requested': ['info', (p) => t('activityLog.events.keyframeRequested', { source: orQ(p?.source) })],
    'capture.tile_request': [
      'info',
      (p) => t('activityLog.events.tileResend', { count: orQ(p.requestedCount), frameNumber: orQ(p.frameNumber) }),
    ],
    'capture.latency_feedback': [
      'info',
      (p) =>
        t('activityLog.events.latencyFeedback', {
          rtt: p.rttMs == null ? '?' : Math.round(aNumber(p.rttMs)),
          oldFps: orQ(p.oldFps),
          newFps: orQ(p.newFps),
        }),
    ],
    'capture.error': ['error', (p) => t('activityLog.events.captureError', { message: p?.message ?? unknown })],
    'pairing.started': [
      'info',
      (p) =>
        typeof p?.deviceName === 'string' && p.deviceName
          ? t('activityLog.events.pairingStartedNamed', { deviceName: p.deviceName })
          : t('activityLog.events.pairingStarted'),
    ],
    'pairing.completed': ['success', () => t('activityLog.events.pairingCompleted')],
    'pairing.expired': ['warn', () => t('activityLog.events.pairingExpired')],
    'pairing.failed': ['error', (p) => t('activityLog.events.pairingFailed', { message: p?.message ?? unknown })],
  };
}

// Hears the notifications above until stopped, each worded as it arrives; one
// whose params cannot be worded is written as its method name.
export function hearActivity(t: typeof translate, line: (level: LogLevel, text: string) => void) {
  const stops = Object.entries(activityEvents(t)).map(([method, [level, compose]]) =>
    rpcSubscribe(method as keyof DaemonNotifications, (params) => {
      let text: string;
      try {
        text = compose(params);
      } catch {
        text = method;
      }
      line(level, text);
    }),
  );
  return () => stops.forEach((stop) => stop());
}
