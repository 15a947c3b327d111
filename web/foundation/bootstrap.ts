import { render, type VNode } from 'preact';
import '../styles/app.css';
// Evaluating these modules reads the stored preference, starts the
// translations in the built-in English and creates the page's daemon RPC
// client and toast store; no daemon connection is opened yet.
import { languageReady, startLanguageSync } from './i18n';
import { followDaemonRespawns } from './daemonConnection';
import './rpc';
import './toastStore';
import { windowKind } from './router';
import { startThemeSync } from './theme';

// Starts the page and renders `app`, which picks the window's view.
export function startPage(app: VNode): void {
  startLanguageSync();
  void followDaemonRespawns().catch(() => {});
  const kind = windowKind(window.location.search);
  startThemeSync({ newRun: kind === WINDOWS.main });

  try {
    if (kind === WINDOWS.indicator) {
      document.documentElement.classList.add('indicator-window');
    }
  } catch {
    // The marker only makes the background transparent; never worth a blank page.
  }
  // The first render waits, for a bounded time, for the texts of the page's
  // language.
  void languageReady().then(() => render(app, document.getElementById('root')!));
}
