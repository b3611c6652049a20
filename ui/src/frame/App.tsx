// The frame around every screen: the start (onboarding or the administration), the sidebar, the
// pages and overlays, the menu events and the update check. Calls check_onboarding, reinitialize_database,
// check_data_folder, get_company, get_invoices and get_offerte (a document opened from elsewhere). Its state
// rules: ./frameState.ts.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { getCompanyAtStart } from '../api/company';
import { getInvoice } from '../api/invoices';
import { getOfferte } from '../api/offertes';
import { checkDataFolder, checkOnboarding, reinitializeDatabase } from '../api/onboarding';
import { recordScreenView } from '../api/telemetry';
import { setFormattingSettings } from '../domain/format';
import { Loading } from '../kit/Loading';
import { BUSY_TEXT, isBusyRefusal } from '../kit/refusal';
import { ThemeProvider } from '../kit/theme';
import { ToastProvider } from '../kit/toast';
import { leaveEditorOnScreen } from '../kit/unsaved';
import { useUnloadGuard } from './closeGuard';
import { anyOverlayOpen, frameReducer, initialFrameState, screenName, visibleOverlay } from './frameState';
import { useMenuEvents } from './menuEvents';
import { MenuThemeBridge } from './MenuThemeBridge';
import { OpenFailed } from './OpenFailed';
import type { FrameContext, FrameScreens } from './screens';
import { Sidebar } from './Sidebar';
import {
  checkProblemText,
  folderProblemText,
  offersAnotherFolder,
  opensNoAdministration,
  reopenProblemText,
} from './startProblem';

export interface AppProps {
  screens: FrameScreens;
}

/**
 * The longest the start holds back what the first screen does not need (the
 * update check, the reminders, the screen reports) when no page says it has
 * been drawn: another page was chosen first, or the page is slow.
 */
export const FIRST_SCREEN_WAIT_MS = 5_000;

/**
 * Reopens the administration (reinitialize_database). Null when it opened,
 * and also when it failed otherwise than below: the connection opened at
 * start, if any, stays in use and the pages say what they meet. Else what
 * stands in place of the pages, in Dutch: another program holds it (with a
 * retry), or the settings file, the folder or the database file is not what
 * it should be (with the way to choose the folder again).
 */
async function reopenDatabase(): Promise<string | null> {
  try {
    await reinitializeDatabase();
    console.log('[App] Database reinitialized after onboarding check');
    return null;
  } catch (error) {
    console.warn('[App] Database reinitialization failed (might already be initialized):', error);
    if (isBusyRefusal(error)) return BUSY_TEXT;
    if (!opensNoAdministration(error)) return null;
    if (typeof error === 'string' && error.startsWith('Database file does not exist')) {
      // The open's fixed text says only that there is no brevaan.db: the
      // folder itself says what stands in its place, and which folder it is.
      const said = await checkDataFolder().then(folderProblemText, () => null);
      if (said !== null) return said;
    }
    return reopenProblemText(error);
  }
}

/**
 * The start: whether onboarding is needed, and else the administration
 * opened, or the Dutch reason it cannot be (a settings file that cannot be
 * read, a recorded folder that is gone or no folder, a database file that
 * holds no administration).
 */
async function startRoad(): Promise<{ onboarding: boolean; failure: string | null }> {
  let config;
  try {
    config = await checkOnboarding();
  } catch (error) {
    console.warn('[App] Failed to check onboarding status:', error);
    return { onboarding: false, failure: checkProblemText(error) };
  }
  const needed = config === null || config === undefined || !config.initialized;
  console.log('[App] Onboarding check:', config, needed ? 'onboarding needed' : 'onboarding done');
  if (config === null || config === undefined) {
    // The check answers null both on a first day and when config.json names
    // a folder without a brevaan.db in it (gone, a plain file, a pipe): the
    // open tells the two apart, and only the first is a day for the wizard.
    const failure = await reopenDatabase();
    return { onboarding: failure === null, failure };
  }
  if (needed) return { onboarding: true, failure: null };
  return { onboarding: false, failure: await reopenDatabase() };
}

/** The frame: the start road, the sidebar and header, the current page or the screen in front of it. */
export function App({ screens }: AppProps) {
  const [loading, setLoading] = useState(true);
  const [onboarding, setOnboarding] = useState(false);
  // Another program held the administration when it was to be opened: its
  // reason stands in place of the pages until a reopen gets through.
  const [openFailure, setOpenFailure] = useState<string | null>(null);
  const [reopening, setReopening] = useState(false);
  const open = !loading && !onboarding && openFailure === null;
  // The first page of an open administration gets the core to itself: the
  // calls it does not need wait until it has been painted (or for at most
  // FIRST_SCREEN_WAIT_MS).
  const [firstScreenDrawn, setFirstScreenDrawn] = useState(false);
  const holdBack = open && !firstScreenDrawn;
  // The frame after the one that drew the first screen; cancelled when the
  // frame goes before it comes.
  const afterFirstScreen = useRef<{ frame?: number; timer?: ReturnType<typeof setTimeout> }>({});
  const firstScreenShown = useCallback(() => {
    const pending = afterFirstScreen.current;
    if (pending.frame !== undefined || pending.timer !== undefined) return;
    pending.frame = requestAnimationFrame(() => {
      pending.timer = setTimeout(() => setFirstScreenDrawn(true), 0);
    });
  }, []);
  useEffect(() => {
    const pending = afterFirstScreen.current;
    return () => {
      if (pending.frame !== undefined) cancelAnimationFrame(pending.frame);
      if (pending.timer !== undefined) clearTimeout(pending.timer);
      pending.frame = undefined;
      pending.timer = undefined;
    };
  }, []);
  useEffect(() => {
    if (!holdBack) return;
    const timer = setTimeout(() => setFirstScreenDrawn(true), FIRST_SCREEN_WAIT_MS);
    return () => clearTimeout(timer);
  }, [holdBack]);
  // Nothing leaves the machine before the first administration is open: the
  // check at start waits until onboarding is done, and then for the first screen.
  const updateCheck = screens.useUpdateCheck(open && firstScreenDrawn);
  const [initialDataPath, setInitialDataPath] = useState<string | null>(null);
  const [frame, dispatch] = useReducer(frameReducer, undefined, initialFrameState);

  // Start road: is there a data folder, and if so, open its database.
  useEffect(() => {
    void (async () => {
      try {
        const start = await startRoad();
        setOnboarding(start.onboarding);
        setOpenFailure(start.failure);
      } finally {
        setLoading(false);
      }
    })();
  }, []);

  // "Opnieuw proberen" on the screen of an administration that did not open:
  // the whole start again (the settings file may have been mended).
  const retryOpen = useCallback(async () => {
    setReopening(true);
    try {
      const start = await startRoad();
      setOnboarding(start.onboarding);
      setOpenFailure(start.failure);
    } finally {
      setReopening(false);
    }
  }, []);

  // "Andere map kiezen": the wizard, to open or make an administration elsewhere.
  const chooseAnotherFolder = useCallback(() => {
    setOpenFailure(null);
    setOnboarding(true);
  }, []);

  // The native menu's events; the new-database flow sets the two onboarding values.
  useUnloadGuard();
  useMenuEvents({
    frame,
    dispatch,
    setOnboarding,
    setInitialDataPath,
    checkNow: updateCheck.checkNow,
  });

  // Once the administration is open: the company's formatting settings, which
  // every page's amounts and dates follow.
  useEffect(() => {
    if (!open) return;
    getCompanyAtStart().then(setFormattingSettings, (error: unknown) => {
      console.error('Failed to load formatting settings:', error);
    });
  }, [open]);

  // And once its first screen is drawn, the reminders.
  useEffect(() => {
    if (!open || !firstScreenDrawn) return;
    let ended = false;
    let stop: (() => void) | null = null;
    screens.startReminders().then(
      (stopScheduler) => {
        if (ended) stopScheduler();
        else stop = stopScheduler;
      },
      (error: unknown) => console.error('[App] Failed to start the reminder scheduler:', error),
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, [open, firstScreenDrawn, screens]);

  // And the scripts of the other pages, so that their first visit is as quick as a later one.
  useEffect(() => {
    if (!open || !firstScreenDrawn) return;
    return screens.preloadPages?.();
  }, [open, firstScreenDrawn, screens]);

  // Each change of screen is reported, in order; those of the start wait
  // with the rest until the first screen is drawn.
  const screen = screenName(frame, loading || openFailure !== null, onboarding);
  const lastScreen = useRef<string | null>(null);
  const heldScreens = useRef<string[]>([]);
  useEffect(() => {
    if (screen !== null && screen !== lastScreen.current) {
      lastScreen.current = screen;
      heldScreens.current.push(screen);
    }
    if (holdBack) return;
    for (const name of heldScreens.current.splice(0)) recordScreenView(name);
  }, [screen, holdBack]);

  const openInvoiceById = useCallback(async (invoiceId: string) => {
    try {
      const invoice = await getInvoice(invoiceId);
      dispatch({ type: 'navigate', page: 'invoices' });
      if (invoice) dispatch({ type: 'openInvoiceEditor', invoice });
    } catch (error) {
      console.error('Failed to open invoice by id:', invoiceId, error);
      dispatch({ type: 'navigate', page: 'invoices' });
    }
  }, []);

  const openSourceOfferte = useCallback(async (offerteId: string) => {
    try {
      const offerte = await getOfferte(offerteId);
      dispatch({ type: 'sourceOfferteOpened', offerte });
    } catch (error) {
      console.error('Failed to open source offerte:', error);
      throw error;
    }
  }, []);

  const context: FrameContext = { frame, dispatch, openInvoiceById, openSourceOfferte, firstScreenShown };
  let content: ReactNode;
  if (loading) {
    content = <Loading place="window" />;
  } else if (onboarding) {
    content = screens.onboarding(initialDataPath);
  } else if (openFailure !== null) {
    content = (
      <OpenFailed
        reason={openFailure}
        trying={reopening}
        onRetry={() => void retryOpen()}
        onChooseFolder={offersAnotherFolder(openFailure) ? chooseAnotherFolder : undefined}
      />
    );
  } else if (anyOverlayOpen(frame)) {
    const overlay = visibleOverlay(frame);
    content = (
      <div className="h-full overflow-y-auto bg-bg">
        {overlay ? screens.overlay(overlay, context) : screens.page(context)}
      </div>
    );
  } else {
    content = (
      <div className="flex h-full overflow-hidden bg-bg">
        <Sidebar
          currentPage={frame.page}
          onNavigate={(page) => void leaveEditorOnScreen(() => dispatch({ type: 'navigate', page }))}
        />
        <div className="flex min-w-0 flex-1 flex-col">
          {screens.header((id) => void leaveEditorOnScreen(() => openInvoiceById(id)))}
          <main className="flex-1 overflow-y-auto">{screens.page(context)}</main>
        </div>
      </div>
    );
  }

  // The update banner has a row of its own below the screen, so it covers
  // nothing; the onboarding wizard and the loading screen go without it.
  const banner = open && updateCheck.update ? screens.updateBanner(updateCheck.update) : null;
  return (
    <ThemeProvider>
      <ToastProvider>
        <MenuThemeBridge />
        {banner ? (
          <div className="flex h-full flex-col">
            <div className="min-h-0 flex-1">{content}</div>
            {banner}
          </div>
        ) : (
          content
        )}
      </ToastProvider>
    </ThemeProvider>
  );
}
