// The web side of the native menu: one listener for every menu event, registered
// once when App mounts, and the two flows that start a new administration or
// open another one.
import { useEffect, useRef } from 'react';
import { openExistingDatabase } from '../api/onboarding';
import { leaveEditorOnScreen } from '../kit/unsaved';
import { ask, listen, message, openDialog, openUrl } from '../shell/platform';
import type { Unlisten } from '../shell/platform';
import { delay, reloadPage } from '../shell/reload';
import { answerCloseRequest, CLOSE_REQUESTED_EVENT } from './closeGuard';
import { frameReducer, visibleOverlay } from './frameState';
import type { FrameAction, FrameState, ListPage, OverlayId } from './frameState';
import type { PageId } from './navigation';
import type { UpdateCheckResult } from './screens';

export const MENU_EVENTS = [
  'menu:navigate',
  'menu:new_invoice',
  'menu:new_offerte',
  'menu:new_expense',
  'menu:new_business',
  'menu:refresh',
  'menu:focus_search',
  'menu:open_documentation',
  'menu:toggle_theme',
  'menu:new_database',
  'menu:open_database',
  'menu:check_updates',
] as const;
export type MenuEvent = (typeof MENU_EVENTS)[number];

/** Registrations announced one by one on the console. */
const ANNOUNCED = new Set<MenuEvent>([
  'menu:open_documentation',
  'menu:toggle_theme',
  'menu:new_database',
  'menu:open_database',
  'menu:check_updates',
]);

/** The vendor's documentation page, opened by Help › Documentatie. */
export const DOCUMENTATION_URL = 'https://www.brevaan.nl/documentatie';

/** The window event on which MenuThemeBridge switches the theme. */
export const TOGGLE_THEME_EVENT = 'toggle-theme-from-menu';

const DOCUMENTATION_GUARD_MS = 500;
const OPEN_DATABASE_RELOAD_DELAY_MS = 200;
const LIST_PAGES: readonly string[] = ['invoices', 'offertes', 'businesses', 'expenses'] satisfies ListPage[];

export interface MenuFrame {
  frame: FrameState;
  dispatch: (action: FrameAction) => void;
  setOnboarding: (on: boolean) => void;
  setInitialDataPath: (folder: string | null) => void;
  checkNow: () => Promise<UpdateCheckResult>;
}

/** The record an editor in front shows: the menu giving it another one replaces its work. */
const RECORD_IN_FRONT: Partial<Record<OverlayId, (s: FrameState) => unknown>> = {
  offerte_editor: (s) => s.offerteEditor.offerte,
  invoice_editor: (s) => s.invoiceEditor.invoice,
  expense_editor: (s) => s.expenseEditor.expense,
  business_editor: (s) => s.businessEditor.business,
};

/** Whether going from `before` to `after` takes the screen in front away or shows another record in it. */
export function leavesScreenInFront(before: FrameState, after: FrameState): boolean {
  const front = visibleOverlay(before);
  if (front === null) return false;
  if (visibleOverlay(after) !== front) return true;
  const record = RECORD_IN_FRONT[front];
  return record !== undefined && record(before) !== record(after);
}

/**
 * Whether going from `before` to `after` leaves what is on screen: the screen
 * in front (see leavesScreenInFront), or, with none in front, the page itself
 * (another page, or a screen put in front of it).
 */
export function leavesScreen(before: FrameState, after: FrameState): boolean {
  if (visibleOverlay(before) !== null) return leavesScreenInFront(before, after);
  return after.page !== before.page || visibleOverlay(after) !== null;
}

/** Whether the editor on screen may be left: nothing unsaved, or the user agreed to drop it. */
async function editorMayBeLeft(): Promise<boolean> {
  let allowed = false;
  await leaveEditorOnScreen(() => {
    allowed = true;
  });
  return allowed;
}

/** One of the two menu flows that put another administration in place of this one. */
interface DatabaseFlow {
  /** The question asked first, its title and the label of its yes. */
  question: string;
  title: string;
  okLabel: string;
  /** The title of the folder dialog. */
  folderTitle: string;
  /** The console line and the alert's opening words of a failure. */
  failureLog: string;
  failurePrefix: string;
  /** Acts on the chosen folder; 'keep' leaves the guard set (a reload follows). */
  act: (folder: string) => Promise<'release' | 'keep'>;
}

/** Puts a failure in an alert, unless it is not a text or is a cancellation. */
function alertFailure(prefix: string, error: unknown): void {
  if (typeof error === 'string' && !error.includes('cancel')) alert(prefix + error);
}

/**
 * Registers App's menu listeners at mount and removes them at unmount. The
 * listeners read the frame through a reference, so they always see the page
 * and callbacks of the moment.
 */
export function useMenuEvents(frame: MenuFrame): void {
  const current = useRef(frame);
  current.current = frame;
  // Set while a documentation page is being opened and shortly after.
  const openingDocs = useRef(false);
  // Set while a new-database or open-database flow runs.
  const databaseBusy = useRef(false);

  useEffect(() => {
    const release = () => {
      databaseBusy.current = false;
    };
    // A flow asks its question, then for a folder, then whether the editor on
    // screen may be left; only then does it act on the folder. The guard is
    // set for its whole length; `act` answers whether it may be let go.
    const runDatabaseFlow = async (flow: DatabaseFlow) => {
      databaseBusy.current = true;
      try {
        const confirmed = await ask(flow.question, {
          title: flow.title,
          kind: 'warning',
          okLabel: flow.okLabel,
          cancelLabel: 'Annuleren',
        });
        if (!confirmed) {
          release();
          return;
        }
        const folder = await openDialog({ directory: true, multiple: false, title: flow.folderTitle });
        if (typeof folder !== 'string' || !(await editorMayBeLeft())) {
          release();
          return;
        }
        if ((await flow.act(folder)) === 'release') release();
      } catch (error) {
        console.error(flow.failureLog, error);
        release();
        alertFailure(flow.failurePrefix, error);
      }
    };

    const startNewDatabase: DatabaseFlow = {
      question: 'Weet je zeker dat je een nieuwe database wilt aanmaken? Dit zal de huidige database vervangen.',
      title: 'Nieuwe database',
      okLabel: 'Ja, nieuwe database',
      folderTitle: 'Selecteer map voor nieuwe database',
      failureLog: 'Failed to select folder for new database:',
      failurePrefix: 'Fout bij selecteren van map: ',
      act: (folder) => {
        // The wizard, preset with this folder, creates the administration and reloads.
        current.current.setInitialDataPath(folder);
        current.current.setOnboarding(true);
        return Promise.resolve('release');
      },
    };

    const chooseExistingDatabase: DatabaseFlow = {
      question: 'Weet je zeker dat je een andere database wilt openen? Dit zal de huidige database sluiten.',
      title: 'Database openen',
      okLabel: 'Ja, database openen',
      folderTitle: 'Selecteer map met bestaande database',
      failureLog: 'Failed to open database:',
      failurePrefix: 'Fout bij openen van database: ',
      act: async (folder) => {
        await openExistingDatabase(folder);
        await delay(OPEN_DATABASE_RELOAD_DELAY_MS);
        // The guard stays set: the reload starts with a fresh page.
        reloadPage();
        return 'keep';
      },
    };

    const openDocumentation = async () => {
      if (openingDocs.current) {
        console.log('[App] URL already being opened, ignoring duplicate event');
        return;
      }
      openingDocs.current = true;
      console.log('[App] Opening URL:', DOCUMENTATION_URL);
      try {
        await openUrl(DOCUMENTATION_URL);
        console.log('[App] Successfully opened documentation URL');
      } catch (error) {
        console.error('[App] Failed to open documentation:', error);
      }
      setTimeout(() => {
        openingDocs.current = false;
      }, DOCUMENTATION_GUARD_MS);
    };

    const checkForUpdates = async () => {
      const result = await current.current.checkNow();
      if (result.status === 'available') {
        await message(
          'Versie ' + result.latestVersion + ' is beschikbaar. Download deze via de melding onderaan het scherm.',
          { title: 'Update beschikbaar', kind: 'info' },
        );
      } else if (result.status === 'up-to-date') {
        await message('Je gebruikt de nieuwste versie (' + result.currentVersion + ').', {
          title: 'Geen updates',
          kind: 'info',
        });
      } else {
        await message(
          result.untrusted
            ? 'De update kon niet worden vertrouwd: het downloadadres hoort niet bij de uitgever. Er is niets gedownload.'
            : 'Kon niet controleren op updates. Controleer je internetverbinding en probeer het opnieuw.',
          { title: 'Controle mislukt', kind: 'warning' },
        );
      }
    };

    // An editor opened from the menu in front of one with unsaved work is a
    // way out of that one: it asks the same question first.
    const openFromMenu = (action: FrameAction) => {
      const { frame, dispatch } = current.current;
      if (leavesScreen(frame, frameReducer(frame, action))) {
        void leaveEditorOnScreen(() => current.current.dispatch(action));
      } else {
        dispatch(action);
      }
    };

    const databaseEvent = (flow: DatabaseFlow) => {
      if (databaseBusy.current) {
        console.log('[App] Database operation already in progress, ignoring duplicate event');
        return;
      }
      void runDatabaseFlow(flow);
    };

    const reactions: Record<MenuEvent, (payload: unknown) => void> = {
      'menu:navigate': (payload) => {
        if (typeof payload === 'string' && payload !== '') {
          current.current.dispatch({ type: 'navigate', page: payload as PageId });
        }
      },
      'menu:new_invoice': () => openFromMenu({ type: 'openInvoiceEditor', invoice: null }),
      'menu:new_offerte': () => openFromMenu({ type: 'openOfferteEditor', offerte: null }),
      'menu:new_expense': () => openFromMenu({ type: 'openExpenseEditor', expense: null }),
      'menu:new_business': () => openFromMenu({ type: 'openBusinessEditor', business: null }),
      'menu:refresh': () => {
        const page = current.current.frame.page;
        if (LIST_PAGES.includes(page)) current.current.dispatch({ type: 'reloadList', page: page as ListPage });
      },
      'menu:focus_search': () => {
        setTimeout(() => {
          const field = document.querySelector<HTMLElement>('[data-search-input]');
          if (!field) return;
          field.focus();
          if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) field.select();
        }, 0);
      },
      'menu:open_documentation': () => void openDocumentation(),
      'menu:toggle_theme': () => {
        setTimeout(() => {
          try {
            window.dispatchEvent(new CustomEvent(TOGGLE_THEME_EVENT));
            console.log('[App] Dispatched toggle-theme-from-menu event');
          } catch (error) {
            console.error('[App] Failed to dispatch toggle-theme-from-menu event:', error);
          }
        }, 0);
      },
      'menu:new_database': () => databaseEvent(startNewDatabase),
      'menu:open_database': () => databaseEvent(chooseExistingDatabase),
      'menu:check_updates': () => {
        checkForUpdates().catch((error: unknown) => console.error('[App] Update check failed:', error));
      },
    };

    let unmounted = false;
    const registered: Unlisten[] = [];
    const drop = (unlisten: Unlisten) => {
      unlisten().catch((error: unknown) => console.error('[App] Failed to remove a menu listener:', error));
    };

    // One listener for all of them, and for the shell's close request: a single call to the core at start.
    void (async () => {
      console.log('[App] Setting up menu event listeners...');
      try {
        const unlisten = await listen([...MENU_EVENTS, CLOSE_REQUESTED_EVENT], (event) => {
          if (event.event === CLOSE_REQUESTED_EVENT) {
            void answerCloseRequest();
            return;
          }
          if (!(MENU_EVENTS as readonly string[]).includes(event.event)) return;
          const name = event.event as MenuEvent;
          if (name === 'menu:navigate') console.log('[App] Received menu:navigate event:', event.payload);
          else console.log('[App] Received ' + name + ' event');
          reactions[name](event.payload);
        });
        // Unmounted while this registration was on its way: end it at once.
        if (unmounted) {
          drop(unlisten);
          return;
        }
        registered.push(unlisten);
        for (const name of MENU_EVENTS) {
          if (ANNOUNCED.has(name)) console.log('[App] Registered ' + name + ' listener');
        }
        console.log('[App] All menu event listeners registered');
      } catch (error) {
        console.error('[App] Failed to set up menu event listeners:', error);
      }
    })();

    return () => {
      unmounted = true;
      console.log('[App] Cleaning up menu event listeners');
      for (const unlisten of registered.splice(0)) drop(unlisten);
    };
  }, []);
}
