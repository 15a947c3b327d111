import { DAEMON_MISSING } from '../foundation/host';

// With the override set, the shell names the override's value after this;
// otherwise it looked beside itself.
const OVERRIDE_MISSING = 'QUALMOR_DAEMON_EXE points to non-existent file: ';

export const DAEMON_OVERRIDE_VARIABLE = 'QUALMOR_DAEMON_EXE';

export type DaemonSearch = { missing: false } | { missing: true; path?: string };

// Whether a start failure (its text and code) means "no daemon to start",
// and where the shell looked when the text names it.
export function daemonSearch(error: string, code: string | undefined): DaemonSearch {
  if (code !== DAEMON_MISSING) return { missing: false };
  return error.startsWith(OVERRIDE_MISSING) ? { missing: true, path: error.slice(OVERRIDE_MISSING.length) } : { missing: true };
}
