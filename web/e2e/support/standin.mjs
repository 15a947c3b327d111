// The stand-in host daemon as the shell would run it: its own data
// directory, started on demand, announcing itself through the endpoint file.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './browser.mjs';

const buildDir = process.env.QUALMOR_BUILD_DIR ?? resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'build');
export const daemonPath = join(buildDir, 'Qualmor.Host.Daemon');
export const daemonMissing = existsSync(daemonPath) ? false : `stand-in daemon not built (${daemonPath} is missing)`;

// `env` adds the stand-in's fault switches (QUALMOR_STANDIN_*).
export async function createStandin(env = {}) {
  const dataHome = await mkdtemp(join(tmpdir(), 'qualmor-standin-'));
  const endpointFile = join(dataHome, 'Qualmor', 'daemon-host.endpoint');
  let child = null;
  // The end of a daemon this side killed, until it is known.
  let ending = null;

  const readEndpoint = () => {
    try {
      return JSON.parse(readFileSync(endpointFile, 'utf8'));
    } catch {
      return null;
    }
  };

  return {
    get pid() {
      return child?.pid;
    },
    running: () => child !== null && child.exitCode === null && child.signalCode === null,
    // What the shell's start_daemon does: reuse the running daemon or start
    // one, then hand back its announcement once it names this process. The
    // shell reaps a dead daemon before it answers, so it never hands out the
    // address of one that was killed; here a kill's end may be learnt only
    // after the page, which saw its connection drop, asked again.
    async start() {
      await ending;
      if (!this.running()) {
        child = spawn(daemonPath, [], {
          env: { ...process.env, ...env, XDG_DATA_HOME: dataHome },
          stdio: ['ignore', 'ignore', 'inherit'],
        });
      }
      const pid = child.pid;
      return waitFor(() => (readEndpoint()?.ProcessId === pid ? readEndpoint() : null), {
        timeout: 15_000,
        what: 'the endpoint file',
      });
    },
    async kill() {
      if (!this.running()) return;
      ending = new Promise((done) => child.once('exit', done));
      child.kill('SIGKILL');
      await ending;
    },
    async dispose() {
      await this.kill();
      await rm(dataHome, { recursive: true, force: true });
    },
  };
}
