// The main window's dialogs on a page of their own, opened by the test, with
// the shipped stylesheet and the page's real RPC client.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import '../../styles/app.css';
import { useTranslation } from '../../foundation/i18n';
import { AppInfoDialog } from '../../views/appInfoDialog';
import { ModalDialog } from '../../views/modalDialog';
import { PairingDialog } from '../../views/pairingDialog';
import { PairingManagementDialog } from '../../views/pairingManagement';
import { PermissionGate } from '../../views/permissionGate';
import { SettingsFlyout } from '../../views/settingsFlyout';
import { UnattendedRevokeDialog } from '../../views/unattendedRevokeDialog';
import { UpdateDialog } from '../../views/updateDialog';
import type { UpdateRecord } from '../../views/updateService';

type Open = null | 'pairing' | 'pairing-mgmt' | 'settings' | 'app-info' | 'update';

declare global {
  interface Window {
    __harness: { open(which: Open, update?: UpdateRecord): void; peer(connected: boolean): void };
  }
}

function Harness() {
  const { t } = useTranslation();
  const [open, setOpen] = useState<Open>(null);
  const [update, setUpdate] = useState<UpdateRecord | null>(null);
  const [peer, setPeer] = useState(false);
  window.__harness = {
    open(which, record) {
      setOpen(which);
      setUpdate(record ?? null);
    },
    peer: setPeer,
  };
  const close = () => setOpen(null);
  return (
    <PermissionGate peerConnected={peer}>
      <main data-testid="harness" class="p-md">Qualmor Host</main>
      <UnattendedRevokeDialog />
      <ModalDialog open={open === 'pairing'} onClose={close} closeLabel={t('common.close')} labelledBy="pairing-title">
        <PairingDialog onClose={close} />
      </ModalDialog>
      <ModalDialog open={open === 'pairing-mgmt'} onClose={close} closeLabel={t('common.close')} maxWidthClass="max-w-[640px]" labelledBy="pairing-mgmt-title">
        <PairingManagementDialog onClose={close} />
      </ModalDialog>
      <SettingsFlyout open={open === 'settings'} onClose={close} />
      <AppInfoDialog open={open === 'app-info'} onClose={close} appVersion="0.5.2" />
      <UpdateDialog update={open === 'update' ? update : null} onClose={close} />
    </PermissionGate>
  );
}

render(<Harness />, document.getElementById('root')!);
