import type { ComponentType } from 'preact';
import { MainApp } from '../main/mainApp';
import { SplashStartup } from '../main/splash';
import { ConnectedIndicatorView } from '../views/connectedIndicator';
import { DeveloperPanel } from '../views/developerPanel';

export type WindowKind = 'splash' | 'dev' | 'connected-indicator' | 'pairing' | 'pairing-mgmt' | 'main';

const KINDS: readonly WindowKind[] = ['splash', 'dev', 'connected-indicator', 'pairing', 'pairing-mgmt'];

// Exact and case-sensitive: anything unknown or absent is the main window.
export function windowKind(search: string): WindowKind {
  const value = new URLSearchParams(search).get('window');
  return (KINDS as readonly string[]).includes(value ?? '') ? (value as WindowKind) : 'main';
}

// Pairing and pairing management are dialogs inside the main view, so their
// window values lead there too.
const VIEWS: Record<WindowKind, ComponentType> = {
  splash: SplashStartup,
  dev: DeveloperPanel,
  'connected-indicator': ConnectedIndicatorView,
  pairing: MainApp,
  'pairing-mgmt': MainApp,
  main: MainApp,
};

export function AppRouter({ kind = windowKind(window.location.search) }: { kind?: WindowKind }) {
  const View = VIEWS[kind];
  return <View />;
}
