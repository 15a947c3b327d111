import { t } from '../foundation/i18n';

export interface UpdateRecord {
  available: boolean;
  version?: string;
  notes?: string;
  date?: string;
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
}

type Updater = typeof import('./updater');

// The web UI's side of the application updater. The updater interface is a
// separate module loaded on first use; without it (or without its check
// operation) nothing is ever offered and installing explains why.
export class UpdateService {
  #updater?: Promise<Updater | null>;

  constructor(private readonly load: () => Promise<Updater> = () => import('./updater')) {}

  #module(): Promise<Updater | null> {
    return (this.#updater ??= this.load().then(
      (loaded) => (typeof loaded?.check === 'function' ? loaded : null),
      () => null,
    ));
  }

  async check(): Promise<UpdateRecord> {
    const update = await (await this.#module())?.check();
    if (!update?.version) return { available: false };
    const { version, body, date } = update;
    return { available: true, version, ...(body ? { notes: body } : {}), ...(date ? { date } : {}) };
  }

  async installAndRelaunch(onProgress: (progress: DownloadProgress) => void): Promise<void> {
    const updater = await this.#module();
    if (!updater) throw new Error(t('lib.updater.pluginNotActive'));
    // The offer may have gone since the check that opened the dialog.
    const update = await updater.check();
    if (typeof update?.downloadAndInstall !== 'function') throw new Error(t('lib.updater.noUpdate'));
    let total = 0;
    let downloaded = 0;
    await update.downloadAndInstall(({ event, data }) => {
      if (event === 'Started' && data?.contentLength) total = data.contentLength;
      if (event === 'Progress' && data?.chunkLength) {
        downloaded += data.chunkLength;
        onProgress({ downloaded, total });
      }
    });
  }
}

let shared: UpdateService | undefined;

// One service per page, made on first use.
export const updateService = (): UpdateService => (shared ??= new UpdateService());
