import { invokeHost, tellHost, type HostCommand, type MacPermissionStatus } from '../foundation/host';
import { useHostEvent } from '../foundation/useHostEvent';

// What the permission gate asks of the shell and hears from it.

export type PermissionCommand = Extract<HostCommand, `request_${string}` | `reset_and_request_${string}`>;

export const checkPermissions = () => invokeHost('check_mac_permissions');

export const usePermissionChanges = (heard: (status: MacPermissionStatus) => void) =>
  useHostEvent('mac-permissions-changed', ({ payload }) => heard(payload));

// The daemon picks up newly granted permissions only when it starts.
export const restartDaemonInPlace = () => invokeHost('restart_daemon_in_place');

export const requestPermission = (command: PermissionCommand) => invokeHost(command);

export const openSystemPane = (url: string) => tellHost('open_system_url', { url });
