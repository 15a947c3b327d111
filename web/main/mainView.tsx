import { useState } from 'preact/hooks';
import { theme as themeStore } from '../foundation/theme';
import { useStore } from '../foundation/useStore';
import { AppInfoDialog } from '../views/appInfoDialog';
import { ConnectionHistoryDialog } from '../views/connectionHistoryDialog';
import { DaemonStoppingNotice } from '../views/daemonStoppingNotice';
import { SettingsFlyout } from '../views/settingsFlyout';
import { UpdateDialog } from '../views/updateDialog';
import { updateService, type UpdateRecord } from '../views/updateService';
import { ActivityLogPanel } from './activityLog';
import { HelperConnectedBar } from './helperConnectedBar';
import { MainFooter } from './mainFooter';
import { MainHeader } from './mainHeader';
import { SessionCard } from './sessionCard';
import { SessionLostBanner } from './sessionLostBanner';
import { NOT_RESPONDING, type SessionState } from './sessionStore';
import { ToastContainer } from './toastContainer';
import { useUpdateCheck } from './updateCheck';
import { quitApp } from './windowControl';

const SESSION_ID_PLACEHOLDER = '—————————';
const PIN_PLACEHOLDER = '————————';

export interface MainViewProps extends Omit<SessionState, 'session'> {
  sessionId?: string | null;
  pin?: string | null;
  relayConnected: boolean;
  helperConnected?: boolean;
  onEndSession?: () => void;
  onRefreshPin: () => Promise<unknown>;
  onNewSession: () => Promise<unknown>;
  onSelectMonitor: (index: number) => void;
  onShowPairing: () => void;
  onShowPairingMgmt: () => void;
  onRetrySession: () => void;
  // Once the shell has stopped restarting a daemon that keeps stopping.
  onTryDaemonAgain: () => void;
}

const checkForUpdate = () => updateService().check();

export function MainView(props: MainViewProps) {
  const theme = useStore(themeStore);
  const [logOpen, setLogOpen] = useState(false);
  const [appInfoOpen, setAppInfoOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [update, setUpdate] = useState<UpdateRecord>();
  useUpdateCheck(checkForUpdate, setUpdate);
  const { sessionId, pin } = props;
  const { stopping, sessionError: error } = props;
  return (
    <div class="flex h-full flex-col overflow-hidden bg-surface">
      <MainHeader
        {...props}
        theme={theme}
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
        ) : error !== undefined ? (
          <SessionLostBanner
            paired={props.paired}
            retrying={props.retryingSession}
            onRetry={props.onRetrySession}
            credentialsShown={props.credentialsShown}
            message={error}
            news={error === NOT_RESPONDING}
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
