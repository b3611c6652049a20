// The page every document editor stands in: its action bar, heading with badges, message
// and loading state. Calls no command.
// Widget only: no rules.
import type { ReactNode } from 'react';
import { ActionBar } from '../ActionBar';
import type { ActionBarAction } from '../ActionBar';
import { AlertBanner } from '../AlertBanner';
import { Loading } from '../Loading';
import { PageHeading } from '../PageHeading';

/** What the frame gives every document editor besides its document. */
export interface DocumentEditorProps {
  onClose: () => void;
  /** Something was stored: the frame's lists read again. */
  onSave: () => void;
}

/** What an editor shows while its document is read. */
export function EditorLoading() {
  return <Loading place="window" />;
}

export interface EditorPageProps {
  actions: ActionBarAction[];
  /** While a step runs, the bar's other buttons wait. */
  busy: boolean;
  onBack: () => void;
  title: string;
  /** Shown beside the heading: the document's status and the like. */
  badges?: ReactNode;
  /** The editor's message under its heading, dismissed with its close button. */
  error: string | null;
  onDismissError: () => void;
  children: ReactNode;
}

/** A document editor's window: the action bar, and below it the heading, its message and the cards. */
export function EditorPage({ actions, busy, onBack, title, badges, error, onDismissError, children }: EditorPageProps) {
  return (
    <div className="flex h-full flex-col bg-bg">
      <ActionBar actions={actions} busy={busy} onBack={onBack} />
      <div className="flex-1 space-y-6 overflow-y-auto p-6">
        <div className="space-y-3">
          <PageHeading title={title} badges={badges} />
          {error !== null && (
            <AlertBanner variant="error" onDismiss={onDismissError}>
              {error}
            </AlertBanner>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}
