import { useEffect } from 'preact/hooks';
import { invokeHost } from '../foundation/host';

// What the main page asks of the shell's other windows and of the tray.
// Every command here is fire-and-forget.

const ignore = () => {};

export const hideIndicator = () => invokeHost('hide_window', { label: 'connected-indicator' }).catch(ignore);
export const showMain = () => invokeHost('show_window', { label: 'main' }).catch(ignore);
// Ends the daemon and the program, as the tray's quit entry does.
export const quitApp = () => invokeHost('quit_app').catch(ignore);

// A helper arrived: the pinned indicator takes over from the main window,
// which is minimised unless it is still needed.
export async function handOverToIndicator() {
  const pinned = await invokeHost('show_connected_indicator_pinned').then(
    () => true,
    (e) => void console.warn('[indicator] show pinned failed:', e),
  );
  // Without the indicator the main window is the only view of the session
  // and the only way to end it: it comes into view, even from the tray.
  if (!pinned) return void (await showMain());
  try {
    const permissions = await invokeHost('check_mac_permissions');
    // Without the permissions a helper sees nothing: keep the window up
    // for the permission gate.
    if (permissions?.os === 'macos' && permissions.allGranted === false) return;
  } catch (e) {
    console.warn('[main-window] permission check failed:', e);
  }
  await invokeHost('minimize_window', { label: 'main' }).catch((e) => console.warn('[main-window] minimise failed:', e));
}

// The tray's tooltip follows the paired state; it starts unpaired.
export function useTrayPairedState(unattended: boolean) {
  useEffect(() => {
    invokeHost('set_unattended_active', { active: unattended }).catch(ignore);
  }, [unattended]);
}
