// Loaded on demand: the page's link to the shell's application updater.
import { invokeHost, listenHost, type UpdateOffer, type UpdaterEvent } from '../foundation/host';

export interface Update extends UpdateOffer {
  downloadAndInstall(onEvent: (event: UpdaterEvent) => void): Promise<void>;
}

async function downloadAndInstall(onEvent: (event: UpdaterEvent) => void): Promise<void> {
  const stop = await listenHost('updater:download', ({ payload }) => onEvent(payload));
  try {
    await invokeHost('plugin:updater|download_and_install');
  } finally {
    stop();
  }
}

export async function check(): Promise<Update | null> {
  const offer = await invokeHost('plugin:updater|check');
  return offer && { ...offer, downloadAndInstall };
}
