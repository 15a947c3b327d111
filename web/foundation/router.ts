export type WindowKind = 'splash' | 'dev' | 'connected-indicator' | 'pairing' | 'pairing-mgmt' | 'main';

const KINDS: readonly WindowKind[] = ['splash', 'dev', 'connected-indicator', 'pairing', 'pairing-mgmt'];

// Exact and case-sensitive: anything unknown or absent is the main window.
export function windowKind(search: string): WindowKind {
  const value = new URLSearchParams(search).get('window');
  return (KINDS as readonly string[]).includes(value ?? '') ? (value as WindowKind) : 'main';
}
