// The shell's window labels, and "dev", a page no window of the shell loads.
export type WindowKind = string;

const KINDS: readonly WindowKind[] = [WINDOWS.splash, 'dev', WINDOWS.indicator, WINDOWS.pairing, WINDOWS.pairingManagement];

// Exact and case-sensitive: anything unknown or absent is the main window.
export function windowKind(search: string): WindowKind {
  const value = new URLSearchParams(search).get(WINDOWS.query);
  return KINDS.includes(value ?? '') ? value! : WINDOWS.main;
}
