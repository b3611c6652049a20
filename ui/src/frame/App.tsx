import { useCallback, useEffect, useReducer, useState } from 'react';
import type { ReactNode } from 'react';
import { BusinessDetail } from '../businesses/BusinessDetail';
import { BusinessEditor } from '../businesses/BusinessEditor';
import { BusinessesPage } from '../businesses/BusinessesPage';
import { ContactDetail } from '../businesses/ContactDetail';
import { ContactEditor } from '../businesses/ContactEditor';
import { CreditNoteEditor } from '../creditnotes/CreditNoteEditor';
import { InvoiceCustomizationPage } from '../customization/InvoiceCustomizationPage';
import { DashboardPage } from '../dashboard/DashboardPage';
import { ExpenseCategoriesPage } from '../expenses/ExpenseCategoriesPage';
import { ExpenseEditor } from '../expenses/ExpenseEditor';
import { ExpensesPage } from '../expenses/ExpensesPage';
import { InvoiceEditor } from '../invoices/InvoiceEditor';
import { InvoicesPage } from '../invoices/InvoicesPage';
import { AppHeader } from '../notifications/AppHeader';
import { startNotificationScheduler } from '../notifications/scheduler';
import { OfferteEditor } from '../offertes/OfferteEditor';
import { OffertesPage } from '../offertes/OffertesPage';
import { OnboardingWizard } from '../onboarding/OnboardingWizard';
import { ReportsPage } from '../reports/ReportsPage';
import { SettingsPage } from '../settings/SettingsPage';
import { recordScreenView } from '../telemetry/report';
import { UpdateBanner } from '../update/UpdateBanner';
import { useUpdateCheck } from '../update/useUpdateCheck';
import { VatPage } from '../vat/VatPage';
import { getCompany, getInvoices, getOfferte } from '../api/client';
import type { PageId } from '../kit/constants';
import { setFormattingSettings } from '../kit/format';
import {
  anyOverlayOpen,
  frameReducer,
  initialFrameState,
  screenName,
  visibleOverlay,
} from './frameState';
import type { FrameAction, FrameState, OverlayId } from './frameState';
import { useMenuEvents } from './menuEvents';
import { MenuThemeBridge } from './MenuThemeBridge';
import { invoke } from '../shell/platform';
import { Sidebar } from './Sidebar';
import { ThemeProvider } from '../kit/theme';
import { ToastProvider } from '../kit/toast';
import type { Business, Expense, Invoice, OnboardingConfig, Offerte } from '../api/types';

type Dispatch = (action: FrameAction) => void;

export function App() {
  // The update check comes first: it starts before the onboarding check.
  const updateCheck = useUpdateCheck();
  const [loading, setLoading] = useState(true);
  const [onboarding, setOnboarding] = useState(false);
  const [initialDataPath, setInitialDataPath] = useState<string | null>(null);
  const [frame, dispatch] = useReducer(frameReducer, undefined, initialFrameState);

  // Start road: is there a data folder, and if so, open its database.
  useEffect(() => {
    void (async () => {
      try {
        const config = await invoke<OnboardingConfig | null>('check_onboarding');
        const needed = config === null || config === undefined || !config.initialized;
        console.log('[App] Onboarding check:', config, needed ? 'onboarding needed' : 'onboarding done');
        setOnboarding(needed);
        if (!needed) {
          try {
            await invoke('reinitialize_database');
            console.log('[App] Database reinitialized after onboarding check');
          } catch (error) {
            console.warn('[App] Database reinitialization failed (might already be initialized):', error);
          }
        }
      } catch (error) {
        console.error('[App] Failed to check onboarding status:', error);
        setOnboarding(true);
      } finally {
        setLoading(false);
      }
    })();
  }, []);

  // The native menu's events; the new-database flow sets the two onboarding values.
  useMenuEvents({
    page: frame.page,
    dispatch,
    setOnboarding,
    setInitialDataPath,
    checkNow: updateCheck.checkNow,
  });

  // Once the administration is open: the company's formatting settings and the reminders.
  useEffect(() => {
    if (loading || onboarding) return;
    let ended = false;
    let stop: (() => void) | null = null;
    getCompany().then(setFormattingSettings, (error: unknown) => {
      console.error('Failed to load formatting settings:', error);
    });
    startNotificationScheduler().then(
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
  }, [loading, onboarding]);

  const screen = screenName(frame, loading, onboarding);
  useEffect(() => {
    if (screen !== null) recordScreenView(screen);
  }, [screen]);

  const openInvoiceById = useCallback(async (invoiceId: string) => {
    try {
      const invoices = await getInvoices();
      dispatch({ type: 'navigate', page: 'invoices' });
      const invoice = invoices.find((i) => i.id === invoiceId);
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

  let content: ReactNode;
  if (loading) {
    content = (
      <div className="flex min-h-screen items-center justify-center bg-bg">
        <p className="text-text-secondary">Laden...</p>
      </div>
    );
  } else if (onboarding) {
    content = (
      <OnboardingWizard
        // A folder chosen from the menu starts the wizard afresh on the company step.
        key={initialDataPath ?? ''}
        {...(initialDataPath ? { initialDataPath } : {})}
        onComplete={() => {}}
      />
    );
  } else if (anyOverlayOpen(frame)) {
    const overlay = visibleOverlay(frame);
    content = (
      <div className="h-screen overflow-y-auto bg-bg">
        {overlay
          ? renderOverlay(overlay, frame, dispatch, { openInvoiceById, openSourceOfferte })
          : renderPage(frame, dispatch)}
      </div>
    );
  } else {
    content = (
      <div className="flex h-screen overflow-hidden bg-bg">
        <Sidebar
          currentPage={frame.page}
          onNavigate={(page) => dispatch({ type: 'navigate', page })}
        />
        <div className="flex min-w-0 flex-1 flex-col">
          <AppHeader onOpenInvoiceById={(id) => void openInvoiceById(id)} />
          <main className="flex-1 overflow-y-auto">{renderPage(frame, dispatch)}</main>
        </div>
      </div>
    );
  }

  return (
    <ThemeProvider>
      <ToastProvider>
        <MenuThemeBridge />
        {content}
        {updateCheck.update && <UpdateBanner update={updateCheck.update} />}
      </ToastProvider>
    </ThemeProvider>
  );
}

const openInvoiceEditor = (dispatch: Dispatch) => (invoice?: Invoice | null) =>
  dispatch({ type: 'openInvoiceEditor', invoice: invoice ?? null });
const openOfferteEditor = (dispatch: Dispatch) => (offerte?: Offerte | null) =>
  dispatch({ type: 'openOfferteEditor', offerte: offerte ?? null });
const openExpenseEditor = (dispatch: Dispatch) => (expense?: Expense | null) =>
  dispatch({ type: 'openExpenseEditor', expense: expense ?? null });
const openBusinessEditor = (dispatch: Dispatch) => (business?: Business | null) =>
  dispatch({ type: 'openBusinessEditor', business: business ?? null });

/** The current page; the four list pages are mounted afresh when their counter rises. */
function renderPage(s: FrameState, dispatch: Dispatch): ReactNode {
  const page: PageId = s.page;
  switch (page) {
    case 'businesses':
      return (
        <BusinessesPage
          key={`businesses-${s.reload.businesses}`}
          onEditBusiness={openBusinessEditor(dispatch)}
          onViewBusiness={(business) => dispatch({ type: 'openBusinessDetail', business })}
        />
      );
    case 'offertes':
      return (
        <OffertesPage
          key={`offertes-${s.reload.offertes}`}
          onEditOfferte={openOfferteEditor(dispatch)}
        />
      );
    case 'invoices':
      return (
        <InvoicesPage
          key={`invoices-${s.reload.invoices}`}
          onEditInvoice={openInvoiceEditor(dispatch)}
          onEditCreditNote={(creditNote) => dispatch({ type: 'openCreditNote', creditNote })}
          onOpenCustomization={() => dispatch({ type: 'openCustomization' })}
        />
      );
    case 'expenses':
      return (
        <ExpensesPage
          key={`expenses-${s.reload.expenses}`}
          onEditExpense={openExpenseEditor(dispatch)}
          onOpenCategories={() => dispatch({ type: 'openCategories' })}
        />
      );
    case 'vat':
      return <VatPage onOpenInvoice={openInvoiceEditor(dispatch)} />;
    case 'reports':
      return <ReportsPage />;
    case 'settings':
      return <SettingsPage />;
    default:
      return (
        <DashboardPage
          onOpenInvoice={openInvoiceEditor(dispatch)}
          onNavigateToInvoices={() => dispatch({ type: 'navigate', page: 'invoices' })}
        />
      );
  }
}

interface FrameOperations {
  openInvoiceById: (invoiceId: string) => Promise<void>;
  openSourceOfferte: (offerteId: string) => Promise<void>;
}

function renderOverlay(
  overlay: OverlayId,
  s: FrameState,
  dispatch: Dispatch,
  ops: FrameOperations,
): ReactNode {
  switch (overlay) {
    case 'offerte_editor':
      return (
        <OfferteEditor
          offerte={s.offerteEditor.offerte}
          onClose={() => dispatch({ type: 'offerteEditorClosed' })}
          onSave={() => dispatch({ type: 'offerteEditorSaved' })}
          onConvertedToInvoice={(invoice) => dispatch({ type: 'offerteConverted', invoice })}
        />
      );
    case 'credit_note_editor':
      return (
        <CreditNoteEditor
          creditNote={s.creditNoteEditor.creditNote}
          originalInvoice={s.creditNoteEditor.original?.invoice ?? null}
          originalInvoiceLines={s.creditNoteEditor.original?.lines ?? null}
          onClose={() => dispatch({ type: 'creditNoteEditorClosed' })}
          onSave={() => dispatch({ type: 'creditNoteEditorSaved' })}
          onOpenInvoice={(invoiceId) => {
            dispatch({ type: 'creditNoteEditorLeftForInvoice' });
            void ops.openInvoiceById(invoiceId);
          }}
        />
      );
    case 'invoice_editor':
      return (
        <InvoiceEditor
          invoice={s.invoiceEditor.invoice}
          onClose={() => dispatch({ type: 'invoiceEditorClosed' })}
          onSave={() => dispatch({ type: 'invoiceEditorSaved' })}
          onOpenOfferte={ops.openSourceOfferte}
          onCreateCreditNote={(invoice, lines) =>
            dispatch({ type: 'creditNoteRequested', invoice, lines })
          }
          onOpenCreditNote={(creditNote) => dispatch({ type: 'openCreditNote', creditNote })}
        />
      );
    case 'invoice_customization':
      return <InvoiceCustomizationPage onBack={() => dispatch({ type: 'customizationBack' })} />;
    case 'expense_editor':
      return (
        <ExpenseEditor
          expense={s.expenseEditor.expense}
          onClose={() => dispatch({ type: 'expenseEditorClosed' })}
          onSave={() => dispatch({ type: 'expenseEditorSaved' })}
        />
      );
    case 'expense_categories':
      return <ExpenseCategoriesPage onBack={() => dispatch({ type: 'categoriesBack' })} />;
    case 'business_editor':
      return (
        <BusinessEditor
          business={s.businessEditor.business}
          onClose={() => dispatch({ type: 'businessEditorClosed' })}
          onSave={() => dispatch({ type: 'businessEditorSaved' })}
        />
      );
    case 'contact_editor':
      return (
        <ContactEditor
          contact={s.contactEditor.contact}
          businessId={s.contactEditor.businessId}
          onClose={() => dispatch({ type: 'contactEditorClosed' })}
          onSave={() => dispatch({ type: 'contactEditorSaved' })}
        />
      );
    case 'contact_detail':
      // visibleOverlay only picks the contact detail when both records are held.
      return (
        <ContactDetail
          contact={s.detailContact!}
          business={s.detailBusiness!}
          onClose={() => dispatch({ type: 'contactDetailClosed' })}
          onEdit={(contact) => dispatch({ type: 'contactDetailEdit', contact })}
          onDelete={() => dispatch({ type: 'contactDeleted' })}
        />
      );
    case 'business_detail':
      return (
        <BusinessDetail
          business={s.detailBusiness!}
          onClose={() => dispatch({ type: 'businessDetailClosed' })}
          onEdit={openBusinessEditor(dispatch)}
          onAddContact={(businessId) => dispatch({ type: 'addContact', businessId })}
          onViewContact={(contact, business) => dispatch({ type: 'viewContact', contact, business })}
          onEditContact={(contact, businessId) =>
            dispatch({ type: 'editContact', contact, businessId })
          }
        />
      );
  }
}
