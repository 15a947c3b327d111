// What the web UI sends to the host daemon and the members it reads back.
// Answers come from another process: every member read is optional, and
// callers check what they use.

export interface SessionStatus {
  State?: string;
  SessionId?: string | null;
  Pin?: string | null;
  PublicEndpoint?: string | null;
  PeerConnected?: boolean;
  Message?: string | null;
}

export interface MonitorInfo {
  index: number;
  name: string;
  resolution: string;
  isPrimary?: boolean;
}

export interface AccessEntry {
  id: string;
  userId?: string;
  name?: string;
  email?: string;
  linkedAt?: string;
}

export type FileSystemAccess = 'Off' | 'ReadOnly' | 'Full';

interface Outcome {
  success?: boolean;
  message?: string;
}

// Method → [params (undefined: none are sent), result].
export interface DaemonMethods {
  'session.status': [undefined, SessionStatus];
  'session.start': [undefined, SessionStatus & Outcome];
  'session.stop': [undefined, unknown];
  'session.refreshPin': [undefined, unknown];
  'pairing.cancel': [undefined, unknown];
  'unattended.revoke-local': [undefined, unknown];
  ping: [undefined, unknown];
  'monitor.list': [undefined, { monitors?: MonitorInfo[] }];
  'unattended.status': [undefined, { enrolled?: boolean }];
  'unattended.enrol': [{ deviceName?: string }, Outcome];
  'unattended.listAccess': [undefined, { pairings?: AccessEntry[] }];
  'unattended.revokeAccess': [{ pairingId: string }, Outcome];
  'pairing.start': [
    { deviceName?: string },
    Outcome & { pairingUrl?: string; deviceName?: string; deviceId?: string; expiresAt?: string },
  ];
  'clipboard.status': [undefined, { success?: boolean; enabled?: boolean; available?: boolean }];
  'clipboard.setEnabled': [{ enabled: boolean }, { success?: boolean }];
  'fileTransfer.status': [undefined, { enabled?: boolean; receiveDir?: string }];
  'fileTransfer.setEnabled': [{ enabled: boolean }, { success?: boolean }];
  'fs.status': [undefined, { access?: FileSystemAccess }];
  'fs.setAccess': [{ access: FileSystemAccess }, { success?: boolean; access?: FileSystemAccess }];
  getStatus: [undefined, { role?: string; uptimeSeconds?: number }];
}

// Notification → params (undefined: none are read).
export interface DaemonNotifications {
  'session.started': SessionStatus;
  'session.stopped': SessionStatus;
  'session.credentials_ready': { sessionId?: string; pin?: string };
  'session.refreshed': { pin?: string };
  'session.error': { message?: string };
  'capture.error': { message?: string };
  'pairing.failed': { message?: string };
  'session.peer_candidates': { candidates?: unknown[] };
  'session.punch_now': { endpoints?: unknown };
  'capture.started': { fps?: number };
  'capture.network_profile': { classification?: string; natType?: string; burstBudget?: number };
  'capture.keyframe_requested': { source?: string };
  'capture.tile_request': { requestedCount?: number; frameNumber?: number };
  'capture.latency_feedback': { rttMs?: number; oldFps?: number; newFps?: number };
  'pairing.started': { deviceName?: string };
  'pairing.expired': { reason?: string };
  'host.peer_count_changed': { count?: number };
  'session.peer_connected': undefined;
  'session.peer_disconnected': undefined;
  'session.peer_ready': undefined;
  'capture.stopped': undefined;
  'pairing.completed': undefined;
  'unattended.completed': undefined;
  'unattended.revoked-local': undefined;
  'host.unattended_revoked': undefined;
  'host.primary_promoted': undefined;
}
