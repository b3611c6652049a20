// What the frame needs of the screens. The frame imports no screen: the
// entry point hands it one `FrameScreens` (ui/src/pages.tsx), which knows
// every screen and how it is wired to the frame's state.
import type { ReactNode } from 'react';
import type { FrameAction, FrameState, OverlayId } from './frameState';

/** The running version, for the screens that compare against it. */
export { APP_VERSION } from './navigation';

export type FrameDispatch = (action: FrameAction) => void;

/** What a page or overlay may use of the frame. */
export interface FrameContext {
  frame: FrameState;
  dispatch: FrameDispatch;
  /** Goes to the invoices page and opens that invoice's editor. */
  openInvoiceById: (invoiceId: string) => Promise<void>;
  /** Puts the quote an invoice came from in front of the invoice editor. */
  openSourceOfferte: (offerteId: string) => Promise<void>;
  /** The first page says it is drawn: what the start holds back until then may go. */
  firstScreenShown: () => void;
}

export interface AvailableUpdate {
  version: string;
  downloadUrl: string;
  releaseNotes: string | null;
}

export type UpdateCheckResult =
  | { status: 'available'; latestVersion: string }
  | { status: 'up-to-date'; currentVersion: string }
  /** `untrusted`: the manifest was read, but its download address lies off the vendor's host. */
  | { status: 'error'; untrusted?: true };

export interface UpdateCheck {
  update: AvailableUpdate | null;
  busy: boolean;
  checkNow: () => Promise<UpdateCheckResult>;
}

export interface FrameScreens {
  /** The current sidebar page. */
  page(context: FrameContext): ReactNode;
  /** The full-window screen in front of the pages. */
  overlay(overlay: OverlayId, context: FrameContext): ReactNode;
  /** The first-run wizard, optionally preset with a folder chosen from the menu. */
  onboarding(initialDataPath: string | null): ReactNode;
  /** The bar above every page. */
  header(onOpenInvoiceById: (invoiceId: string) => void): ReactNode;
  updateBanner(update: AvailableUpdate): ReactNode;
  /** A hook: called once at the head of every render of the frame. */
  /** `ready`: an administration is open; the check at start waits for it. */
  useUpdateCheck(ready: boolean): UpdateCheck;
  /** Starts the due-date reminders; resolves with the function that stops them. */
  startReminders(): Promise<() => void>;
  /**
   * Loads the scripts of the sidebar's pages ahead of their first visit, once
   * the first screen is drawn; returns the function that stops it.
   */
  preloadPages?(): () => void;
}
