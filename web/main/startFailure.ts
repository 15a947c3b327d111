// How the shell words a daemon executable it could not find: with the
// override set, the override's value; otherwise it looked beside itself.
const OVERRIDE_MISSING = 'QUALMOR_DAEMON_EXE points to non-existent file: ';
const NOT_BESIDE_SHELL = ['cannot resolve repo root from pondra exe path', 'daemon exe not found', 'pondra exe has no parent'];

export const DAEMON_OVERRIDE_VARIABLE = 'QUALMOR_DAEMON_EXE';

export type DaemonSearch = { missing: false } | { missing: true; path?: string };

// Whether a start failure means "no daemon to start", and where the shell
// looked when the text itself says so.
export function daemonSearch(error: string): DaemonSearch {
  if (error.startsWith(OVERRIDE_MISSING)) return { missing: true, path: error.slice(OVERRIDE_MISSING.length) };
  if (NOT_BESIDE_SHELL.some((text) => error.startsWith(text))) return { missing: true };
  return { missing: false };
}
