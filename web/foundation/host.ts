// The page's only way to reach the native shell. The shell injects
// `window.__qualmorHost` before any page script runs; tests inject a fake one.

export interface EndpointDescriptor {
  Role: string;
  Url: string;
  Token: string;
  ProcessId: number;
  SchemaVersion: string;
}

export interface MacPermissionStatus {
  os: string;
  screenRecording: boolean;
  accessibility: boolean;
  allGranted: boolean;
}

type NoArgs = Record<string, never>;
type Label = { label: string };

// Every host command with its argument object and its result. A misspelt
// command or argument key fails the type check.
export interface HostCommands {
  start_daemon: [NoArgs, EndpointDescriptor];
  retry_daemon: [NoArgs, EndpointDescriptor];
  restart_daemon_in_place: [NoArgs, EndpointDescriptor];
  stop_daemon: [NoArgs, null];
  bundled_daemon_path: [NoArgs, string];
  complete_splash: [NoArgs, null];
  show_window: [Label, null];
  close_window: [Label, null];
  hide_window: [Label, null];
  minimize_window: [Label, null];
  relaunch_app: [NoArgs, never];
  quit_app: [NoArgs, null];
  open_system_url: [{ url: string }, never];
  set_unattended_active: [{ active: boolean }, null];
  autostart_status: [NoArgs, boolean];
  set_autostart: [{ enabled: boolean }, boolean];
  autostart_with_unattended: [{ enabled: boolean }, boolean];
  check_mac_permissions: [NoArgs, MacPermissionStatus];
  force_reset_tcc_and_request: [NoArgs, boolean];
  request_accessibility_access: [NoArgs, boolean];
  request_screen_recording_access: [NoArgs, boolean];
  reset_and_request_accessibility: [NoArgs, boolean];
  reset_and_request_screen_recording: [NoArgs, boolean];
  show_connected_indicator_pinned: [NoArgs, null];
  slide_connected_indicator: [{ expanded: boolean }, null];
  note_helper_connected: [{ sessionId: string; unattended: boolean }, null];
  note_helper_disconnected: [{ reason: ConnectionEndReason }, null];
  note_end_session_outcome: [{ confirmed: boolean }, null];
  list_connection_history: [NoArgs, ConnectionEntry[]];
  clear_connection_history: [NoArgs, null];
  notify_in_background: [{ title: string; body: string }, boolean];
  'plugin:app|version': [NoArgs, string];
  'plugin:app|name': [NoArgs, string];
  'plugin:app|identifier': [NoArgs, string];
  'plugin:os|locale': [NoArgs, string | null];
  'plugin:updater|check': [NoArgs, UpdateOffer | null];
  'plugin:updater|download_and_install': [NoArgs, null];
}

// How a helper's connection ended: the helper left, "End session" was pressed
// here, the page lost the daemon, or the program stopped while it was open.
export type ConnectionEndReason = 'helperLeft' | 'endSession' | 'daemonLost' | 'programStopped';

// One connection as the shell recorded it; times are milliseconds since the
// epoch. The open connection has no end, duration or reason yet.
export interface ConnectionEntry {
  startedAt: number;
  endedAt: number | null;
  durationMs: number | null;
  sessionId: string;
  unattended: boolean;
  endReason: ConnectionEndReason | null;
}

// What the updater reports about a newer version.
export interface UpdateOffer {
  version?: string;
  date?: string;
  body?: string;
}

// Progress of a download-and-install, one event per step.
export type UpdaterEvent =
  | { event: 'Started'; data?: { contentLength?: number } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

export type HostCommand = keyof HostCommands;
export type HostArgs<C extends HostCommand> = HostCommands[C][0];
export type HostResult<C extends HostCommand> = HostCommands[C][1];

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostBridge {
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __qualmorHost?: HostBridge;
  }
}

function bridge(): HostBridge {
  const host = window.__qualmorHost;
  if (!host) throw new Error('host bridge unavailable');
  return host;
}

export function invokeHost<C extends HostCommand>(
  command: C,
  ...args: HostArgs<C> extends NoArgs ? [] : [HostArgs<C>]
): Promise<HostResult<C>> {
  try {
    return bridge().invoke(command, args[0] ?? {}) as Promise<HostResult<C>>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// A command nobody waits for: its failure has nowhere to show.
export function tellHost<C extends HostCommand>(command: C, ...args: HostArgs<C> extends NoArgs ? [] : [HostArgs<C>]): void {
  invokeHost(command, ...args).catch(() => {});
}

// Every host event the web UI listens to, with its payload.
export interface HostEvents {
  'daemon-respawned': unknown;
  // The shell's heartbeat: false once the daemon stopped answering, true
  // when it answers again.
  'daemon-responding': boolean;
  'mac-permissions-changed': MacPermissionStatus;
  'unattended:revoke-requested': unknown;
  'pairing:manage-requested': unknown;
  'main:kept-open': unknown;
  'updater:download': UpdaterEvent;
}

export function listenHost<E extends keyof HostEvents>(
  event: E,
  handler: (event: HostEvent<HostEvents[E]>) => void,
): Promise<() => void> {
  try {
    return bridge().listen(event, handler as (event: HostEvent) => void);
  } catch (error) {
    return Promise.reject(error);
  }
}

// Listens to a host event until the returned function is called. The bridge
// hands its unsubscribe function back asynchronously: it is called as soon
// as it is there, and the handler hears nothing meanwhile. Failures to listen
// or to stop listening are ignored.
export function hearHost<E extends keyof HostEvents>(event: E, handler: (event: HostEvent<HostEvents[E]>) => void): () => void {
  let live = true;
  const listening = listenHost(event, (received) => live && handler(received)).catch(() => undefined);
  return () => {
    live = false;
    void listening.then((unlisten) => unlisten?.()).catch(() => {});
  };
}

// Error values from the bridge are strings; views show them as text.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// The codes the shell gives beside the texts of its failures; only the two
// below are told apart here (native/core/host_errors.hpp; host_errors.json
// there holds the whole list both sides are tested against). A failure
// rejects with its text carrying the code.
export const DAEMON_MISSING = 'daemon-missing';
export const DAEMON_KEEPS_STOPPING = 'daemon-keeps-stopping';
export const errorCode = (error: unknown): string | undefined => (error as { code?: string } | null)?.code;
