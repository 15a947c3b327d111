// STAND-INS: placeholders for the dialogs, the flyout, the permission gate
// and the update service that live in web/views/. Each takes the props the
// real component takes, so wiring the real one in is a change of the import
// in mainApp.tsx and mainView.tsx and the removal of this file.
import type { ComponentChildren } from 'preact';

export function PermissionGate({ children }: { children: ComponentChildren; peerConnected: boolean }) {
  return <>{children}</>;
}

export function UnattendedRevokeDialog() {
  return null;
}

interface ModalDialogProps {
  open: boolean;
  onClose: () => void;
  children: ComponentChildren;
  closeLabel?: string;
  maxWidthClass?: string;
}

export function ModalDialog({ open, onClose, children, closeLabel = 'Schliessen' }: ModalDialogProps) {
  if (!open) return null;
  return (
    <div role="dialog" aria-modal="true" data-standin="modal" class="fixed inset-0 z-50 flex items-center justify-center bg-black/40">
      <div class="rounded-lg bg-surface p-lg">
        {children}
        <button type="button" onClick={onClose}>
          {closeLabel}
        </button>
      </div>
    </div>
  );
}

export function PairingDialog(_: { onClose: () => void }) {
  return <p data-standin="pairing">Pairing</p>;
}

export function PairingManagementDialog(_: { onClose: () => void }) {
  return <p data-standin="pairing-mgmt">Pairing management</p>;
}

export function SettingsFlyout(_: { open: boolean; onClose: () => void }) {
  return null;
}

export function AppInfoDialog(_: { open: boolean; onClose: () => void; appVersion?: string }) {
  return null;
}

export interface UpdateRecord {
  available: boolean;
  version?: string;
  notes?: string;
  date?: string;
}

export function UpdateDialog(_: { update?: UpdateRecord; onClose: () => void }) {
  return null;
}

export const updateService = {
  check: async (): Promise<UpdateRecord> => ({ available: false }),
};
