import { endSession } from '../foundation/connectionNotes';
import { tellHost } from '../foundation/host';
import { rpcClient } from '../foundation/rpc';
import { useHostEvent } from '../foundation/useHostEvent';
import { stopDaemon } from './daemonControl';

// What the connected indicator asks of the shell and the daemon.

export const slideIndicator = (expanded: boolean) => tellHost('slide_connected_indicator', { expanded });

export const showMainWindow = () => tellHost('show_window', { label: WINDOWS.main });

// A daemon that does not answer cannot be asked to stop the session:
// ending the daemon ends it, and the main page reports it lost. The shell
// takes the indicator away at once on the note "End session" makes.
export const endIndicatorSession = (silent: boolean) => void (silent ? stopDaemon() : endSession());

// The shell's heartbeat: whether the daemon answers.
export const useDaemonResponding = (heard: (responding: boolean) => void) => useHostEvent('daemon-responding', ({ payload }) => heard(payload));

// The daemon sends its news only on open connections, and the indicator has
// nothing to ask until "End session": connect now, so the clock hears every
// helper's arrival. A failed first attempt retries as after a drop.
export const connectForNews = () => void rpcClient.ensureConnected().catch(() => rpcClient.scheduleReconnect());
