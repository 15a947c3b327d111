import { useEffect, useState } from 'preact/hooks';
import { endSession } from '../foundation/connectionNotes';
import { useContextMenuGuard } from '../foundation/contextMenuGuard';
import { useStore } from '../foundation/useStore';
import { useConnectionHistory } from './connectionHistory';
import { MainView } from './mainView';
import { createSessionStore } from './sessionStore';
import { usePairingRequests, useTrayPairedState } from './windowControl';
import { ModalDialog } from '../views/modalDialog';
import { PairingDialog } from '../views/pairingDialog';
import { PairingManagementDialog } from '../views/pairingManagement';
import { PermissionGate } from '../views/permissionGate';
import { UnattendedRevokeDialog } from '../views/unattendedRevokeDialog';

type Modal = 'pairing' | 'pairing-mgmt';

// The main page: the main view of its session store, and the dialogs over
// it.
export function MainApp() {
  useContextMenuGuard();
  const [store] = useState(createSessionStore);
  const state = useStore(store);
  const { session, paired } = state;
  const [modal, setModal] = useState<Modal>();
  // Reported to the shell's history before the store hears of a helper:
  // where a helper shows (the indicator, main minimised, main back when the
  // helper leaves) the shell decides on these reports.
  useConnectionHistory(session?.SessionId ?? undefined, paired);
  useEffect(store.start, []);
  // The tray's pairing entry: the pairings of a paired host, else the way to
  // pair it.
  usePairingRequests(() => setModal(paired ? 'pairing-mgmt' : 'pairing'));
  useTrayPairedState(paired);

  const closeModal = () => setModal(undefined);
  return (
    <div data-testid="view-main" class="h-full">
      <PermissionGate peerConnected={session?.PeerConnected === true}>
        <MainView
          {...state}
          sessionId={session?.SessionId}
          pin={session?.Pin}
          relayConnected={session?.State === 'registered'}
          helperConnected={session?.PeerConnected === true}
          onEndSession={endSession}
          onRefreshPin={store.refreshPin}
          onNewSession={store.startSession}
          onSelectMonitor={store.selectMonitor}
          onShowPairing={() => setModal('pairing')}
          onShowPairingMgmt={() => setModal('pairing-mgmt')}
          onRetrySession={store.startSession}
          onTryDaemonAgain={store.tryDaemonAgain}
        />
        <UnattendedRevokeDialog />
        <ModalDialog open={modal === 'pairing'} onClose={closeModal} labelledBy="pairing-title">
          <PairingDialog onClose={closeModal} />
        </ModalDialog>
        <ModalDialog open={modal === 'pairing-mgmt'} onClose={closeModal} maxWidthClass="max-w-[640px]"
          labelledBy="pairing-mgmt-title"
        >
          <PairingManagementDialog onClose={closeModal} />
        </ModalDialog>
      </PermissionGate>
    </div>
  );
}
