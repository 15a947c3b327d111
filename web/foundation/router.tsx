import type { ComponentType } from 'preact';
import { PlaceholderView } from './placeholder';

export type WindowKind = 'splash' | 'dev' | 'connected-indicator' | 'pairing' | 'pairing-mgmt' | 'main';

const KINDS: readonly WindowKind[] = ['splash', 'dev', 'connected-indicator', 'pairing', 'pairing-mgmt'];

// Exact, case-sensitive: anything unknown or absent is the main window.
export function windowKind(search: string): WindowKind {
  const value = new URLSearchParams(search).get('window');
  return (KINDS as readonly string[]).includes(value ?? '') ? (value as WindowKind) : 'main';
}

const VIEWS: Record<WindowKind, ComponentType> = {
  splash: () => <PlaceholderView kind="splash" />,
  dev: () => <PlaceholderView kind="dev" />,
  'connected-indicator': () => <PlaceholderView kind="connected-indicator" />,
  pairing: () => <PlaceholderView kind="main" />,
  'pairing-mgmt': () => <PlaceholderView kind="main" />,
  main: () => <PlaceholderView kind="main" />,
};

export function AppRouter({ kind }: { kind: WindowKind }) {
  const View = VIEWS[kind];
  return <View />;
}
