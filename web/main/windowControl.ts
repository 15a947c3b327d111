import { useEffect, useState } from 'preact/hooks';
import { tellHost } from '../foundation/host';
import { useHostEvent } from '../foundation/useHostEvent';

// What the main page asks of the shell and of the tray. Where a helper
// shows (the indicator, main minimised) the shell decides on the history's
// reports. Every command here is fire-and-forget.

// Ends the daemon and the program, as the tray's quit entry does.
export const quitApp = () => tellHost('quit_app');

// The tray's tooltip follows the paired state; it starts unpaired.
export function useTrayPairedState(unattended: boolean) {
  useEffect(() => {
    tellHost('set_unattended_active', { active: unattended });
  }, [unattended]);
}

// The tray's pairing entry.
export const usePairingRequests = (open: () => void) => useHostEvent('pairing:manage-requested', open);

// Whether the shell kept main open, as it does while a helper is connected
// where no indicator can be shown, since this view was mounted.
export function useKeptOpen(): boolean {
  const [keptOpen, setKeptOpen] = useState(false);
  useHostEvent('main:kept-open', () => setKeptOpen(true));
  return keptOpen;
}
