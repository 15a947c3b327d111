import { invokeHost, tellHost } from '../foundation/host';

// What the pages ask of the shell about the daemon, the program and its windows.

// Resolves with the daemon's endpoint once it answers.
export const startDaemon = () => invokeHost('start_daemon');

// After the shell gave up on a daemon that keeps stopping.
export const retryDaemon = () => invokeHost('retry_daemon');

// Settles once the shell has stopped it, whether it succeeded or not.
export const stopDaemon = () => invokeHost('stop_daemon').catch(() => {});

export const showWindow = (label: string) => tellHost('show_window', { label });

export const appVersion = () => invokeHost('plugin:app|version');

export const relaunchApp = () => tellHost('relaunch_app');

// The splash is done: the shell opens main in its place.
export const completeSplash = () => invokeHost('complete_splash');

// Where the shell looks for the daemon it ships with.
export const bundledDaemonPath = () => invokeHost('bundled_daemon_path');
