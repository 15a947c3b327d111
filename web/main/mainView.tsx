import { useEffect, useState } from 'preact/hooks';
import { batcher } from '../foundation/batcher';
import { t, useTranslation } from '../foundation/i18n';
import { rpcSubscribe } from '../foundation/rpc';
import { theme as themeStore } from '../foundation/theme';
import { toastStore } from '../foundation/toastStore';
import { useStore } from '../foundation/useStore';
import { AppInfoDialog } from '../views/appInfoDialog';
import { ConnectionHistoryDialog } from '../views/connectionHistoryDialog';
import { DaemonStoppingNotice, type LastEnd } from '../views/daemonStoppingNotice';
import { SettingsFlyout } from '../views/settingsFlyout';
import { UpdateDialog } from '../views/updateDialog';
import { updateService, type UpdateRecord } from '../views/updateService';
import { ActivityLogPanel } from './activityLog';
import { HelperConnectedBar } from './helperConnectedBar';
import { MainFooter } from './mainFooter';
import { MainHeader } from './mainHeader';
import { SessionCard, type MonitorEntry } from './sessionCard';
import { SessionLostBanner } from './sessionLostBanner';
import { ToastContainer } from './toastContainer';
import { useUpdateCheck } from './updateCheck';
import { quitApp } from './windowControl';

export const PEER_COUNT_DRAW_INTERVAL_MS = 250;
const SESSION_ID_PLACEHOLDER = '—————————';
const PIN_PLACEHOLDER = '————————';

export interface MainViewProps {
  sessionId?: string;
  pin?: string;
  appVersion?: string;
  sessionError?: string;
  // The daemon's last end once the shell gave up on one that keeps stopping.
  stopping?: LastEnd;
  credentialsShown: boolean;
  monitors?: MonitorEntry[];
  selectedMonitor: number;
  paired: boolean;
  relayConnected: boolean;
  retryingSession: boolean;
  helperConnected?: boolean;
  onEndSession?: () => void;
  onRefreshPin: () => Promise<unknown>;
  onNewSession: () => Promise<unknown>;
  onSelectMonitor: (index: number) => void;
  onShowPairing: () => void;
  onShowPairingMgmt: () => void;
  onShowAnnouncements?: () => void;
  onRetrySession: () => void;
  // Once the shell has stopped restarting a daemon that keeps stopping.
  onTryDaemonAgain: () => void;
}

const checkForUpdate = () => updateService().check();

// The toast is worded when it is shown, so the handler is renewed with
// every language change.
// The helper count is drawn a few times a second at most: a daemon whose
// helpers flap changes it thousands of times.
function useHostNews(language: string, setPeerCount: (count: number) => void) {
  useEffect(() => {
    const counts = batcher<number>((news) => setPeerCount(news.pop()!), PEER_COUNT_DRAW_INTERVAL_MS);
    const stops = [
      rpcSubscribe('host.peer_count_changed', (params) => {
        if (typeof params?.count === 'number') counts.push(params.count);
      }),
      rpcSubscribe('host.primary_promoted', () => void toastStore.info(t('main.toast.primaryPromoted'))),
    ];
    return () => {
      stops.forEach((stop) => stop());
      counts.cancel();
    };
  }, [language]);
}

export function MainView(props: MainViewProps) {
  const { language } = useTranslation();
  const theme = useStore(themeStore);
  const [logOpen, setLogOpen] = useState(false);
  const [appInfoOpen, setAppInfoOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [update, setUpdate] = useState<UpdateRecord>();
  const [peerCount, setPeerCount] = useState(0);

  useHostNews(language, setPeerCount);
  useUpdateCheck(checkForUpdate, setUpdate);
  const { sessionId, pin } = props;
  const { stopping } = props;
  return (
    <div class="flex h-full flex-col overflow-hidden bg-surface">
      <MainHeader
        {...props}
        theme={theme}
        peerCount={peerCount}
        onToggleTheme={() => themeStore.toggle()}
        onShowAppInfo={() => setAppInfoOpen(true)}
        onShowSettings={() => setSettingsOpen(true)}
        onShowHistory={() => setHistoryOpen(true)}
        onQuit={quitApp}
      />
      {props.helperConnected && props.onEndSession && <HelperConnectedBar onEndSession={props.onEndSession} />}
      <main class="flex min-h-0 flex-auto items-start justify-center overflow-auto px-xl py-lg">
        {stopping !== undefined ? (
          <DaemonStoppingNotice lastEnd={stopping} busy={props.retryingSession} onTryAgain={props.onTryDaemonAgain} />
        ) : props.sessionError !== undefined ? (
          <SessionLostBanner
            paired={props.paired}
            retrying={props.retryingSession}
            onRetry={props.onRetrySession}
            credentialsShown={props.credentialsShown}
            message={props.sessionError}
            news={props.sessionError === t('app.session.notResponding')}
          />
        ) : (
          <SessionCard
            {...props}
            sessionId={sessionId || SESSION_ID_PLACEHOLDER}
            pin={pin || PIN_PLACEHOLDER}
            sessionLoading={!sessionId}
            pinLoading={!pin}
          />
        )}
      </main>
      {logOpen && <ActivityLogPanel />}
      <MainFooter relayConnected={props.relayConnected} logOpen={logOpen} onToggleLog={() => setLogOpen((open) => !open)} />
      <AppInfoDialog open={appInfoOpen} onClose={() => setAppInfoOpen(false)} appVersion={props.appVersion} />
      <SettingsFlyout open={settingsOpen} onClose={() => setSettingsOpen(false)} />
      <ConnectionHistoryDialog open={historyOpen} onClose={() => setHistoryOpen(false)} />
      <UpdateDialog update={update ?? null} onClose={() => setUpdate(undefined)} />
      <ToastContainer />
    </div>
  );
}
