import type { ComponentType } from 'preact';
import { MainApp } from '../main/mainApp';
import { SplashStartup } from '../main/splash';
import { PlaceholderView } from './placeholder';

export type WindowKind = 'splash' | 'dev' | 'connected-indicator' | 'pairing' | 'pairing-mgmt' | 'main';

const KINDS: readonly WindowKind[] = ['splash', 'dev', 'connected-indicator', 'pairing', 'pairing-mgmt'];

// Exact and case-sensitive: anything unknown or absent is the main window.
export function windowKind(search: string): WindowKind {
  const value = new URLSearchParams(search).get('window');
  return (KINDS as readonly string[]).includes(value ?? '') ? (value as WindowKind) : 'main';
}

const DevView = () => <PlaceholderView kind="dev" />;
const IndicatorView = () => <PlaceholderView kind="connected-indicator" />;

// Pairing and pairing management are dialogs inside the main view, so their
// window values lead there too.
const VIEWS: Record<WindowKind, ComponentType> = {
  splash: SplashStartup,
  dev: DevView,
  'connected-indicator': IndicatorView,
  pairing: MainApp,
  'pairing-mgmt': MainApp,
  main: MainApp,
};

export function AppRouter({ kind = windowKind(window.location.search) }: { kind?: WindowKind }) {
  const View = VIEWS[kind];
  return <View />;
}
