import type { ComponentType } from 'preact';
import { windowKind, type WindowKind } from '../foundation/router';
import { MainApp } from '../main/mainApp';
import { SplashStartup } from '../main/splash';
import { ConnectedIndicatorView } from '../views/connectedIndicator';
import { DeveloperPanel } from '../views/developerPanel';

// Pairing and pairing management are dialogs inside the main view, so their
// window values lead there too.
const VIEWS: Record<WindowKind, ComponentType> = {
  [WINDOWS.splash]: SplashStartup,
  dev: DeveloperPanel,
  [WINDOWS.indicator]: ConnectedIndicatorView,
  [WINDOWS.pairing]: MainApp,
  [WINDOWS.pairingManagement]: MainApp,
  [WINDOWS.main]: MainApp,
};

export function AppRouter({ kind = windowKind(window.location.search) }: { kind?: WindowKind }) {
  const View = VIEWS[kind];
  return <View />;
}
