// Every screen of the web application and how it is wired to the frame. The
// entry point hands this to the frame (main.tsx); the frame itself imports no
// screen. A new screen is added here and, when it lies in front of the pages,
// as an overlay of the frame's state (frame/frameState.ts).
import { useReducer } from 'react';
import type { ReactNode } from 'react';
import type { Business } from './api/businesses';
import type { Expense } from './api/expenses';
import type { Invoice } from './api/invoices';
import type { Offerte } from './api/offertes';
import { DashboardPage } from './dashboard/DashboardPage';
import { frameReducer, initialFrameState } from './frame/frameState';
import type { OverlayId } from './frame/frameState';
import type { FrameContext, FrameDispatch, FrameScreens } from './frame/screens';
import { arriving, preloadAll } from './kit/arriving';
import { AppHeader } from './notifications/AppHeader';
import { startNotificationScheduler } from './notifications/scheduler';
import { OnboardingWizard } from './onboarding/OnboardingWizard';
import { UpdateBanner } from './update/UpdateBanner';
import { useUpdateCheck } from './update/useUpdateCheck';

// The first screen (the dashboard or the onboarding wizard, with the header)
// is in the entry script; every other screen is a script of its own, loaded
// when it is first opened or, for the sidebar's pages, once the first screen
// is drawn.
const screen = arriving;

const BusinessDetail = screen(() => import('./businesses/BusinessDetail').then((m) => m.BusinessDetail));
const BusinessEditor = screen(() => import('./businesses/BusinessEditor').then((m) => m.BusinessEditor));
const BusinessesPage = screen(() => import('./businesses/BusinessesPage').then((m) => m.BusinessesPage));
const ContactDetail = screen(() => import('./businesses/ContactDetail').then((m) => m.ContactDetail));
const ContactEditor = screen(() => import('./businesses/ContactEditor').then((m) => m.ContactEditor));
const CreditNoteEditor = screen(() => import('./creditNotes/CreditNoteEditor').then((m) => m.CreditNoteEditor));
const InvoiceCustomizationPage = screen(() =>
  import('./customization/InvoiceCustomizationPage').then((m) => m.InvoiceCustomizationPage),
);
const ExpenseCategoriesPage = screen(() =>
  import('./expenses/ExpenseCategoriesPage').then((m) => m.ExpenseCategoriesPage),
);
const ExpenseEditor = screen(() => import('./expenses/ExpenseEditor').then((m) => m.ExpenseEditor));
const ExpensesPage = screen(() => import('./expenses/ExpensesPage').then((m) => m.ExpensesPage));
const InvoiceEditor = screen(() => import('./invoices/InvoiceEditor').then((m) => m.InvoiceEditor));
const InvoicesPage = screen(() => import('./invoices/InvoicesPage').then((m) => m.InvoicesPage));
const OfferteEditor = screen(() => import('./offertes/OfferteEditor').then((m) => m.OfferteEditor));
const OffertesPage = screen(() => import('./offertes/OffertesPage').then((m) => m.OffertesPage));
const ReportsPage = screen(() => import('./reports/ReportsPage').then((m) => m.ReportsPage));
const SettingsPage = screen(() => import('./settings/SettingsPage').then((m) => m.SettingsPage));
const VatPage = screen(() => import('./vat/VatPage').then((m) => m.VatPage));

/** The sidebar's pages, in its order from the top. */
const SIDEBAR_PAGES = [BusinessesPage, OffertesPage, InvoicesPage, ExpensesPage, VatPage, ReportsPage, SettingsPage];

export const screens: FrameScreens = {
  page: renderPage,
  overlay: renderOverlay,
  onboarding: (initialDataPath) => (
    <OnboardingWizard
      // A folder chosen from the menu starts the wizard afresh on the company step.
      key={initialDataPath ?? ''}
      {...(initialDataPath ? { initialDataPath } : {})}
      onComplete={() => {}}
    />
  ),
  header: (onOpenInvoiceById) => <AppHeader onOpenInvoiceById={onOpenInvoiceById} />,
  updateBanner: (update) => <UpdateBanner update={update} />,
  useUpdateCheck,
  startReminders: startNotificationScheduler,
  preloadPages: () => preloadAll(SIDEBAR_PAGES, sidebarRehearsal, () => <FirstClickRehearsal />),
};

const openInvoiceEditor = (dispatch: FrameDispatch) => (invoice?: Invoice | null) =>
  dispatch({ type: 'openInvoiceEditor', invoice: invoice ?? null });
const openOfferteEditor = (dispatch: FrameDispatch) => (offerte?: Offerte | null) =>
  dispatch({ type: 'openOfferteEditor', offerte: offerte ?? null });
const openExpenseEditor = (dispatch: FrameDispatch) => (expense?: Expense | null) =>
  dispatch({ type: 'openExpenseEditor', expense: expense ?? null });
const openBusinessEditor = (dispatch: FrameDispatch) => (business?: Business | null) =>
  dispatch({ type: 'openBusinessEditor', business: business ?? null });

/** The sidebar's pages once each, as their first visit draws them before any answer (see `rehearse`). */
function sidebarRehearsal(): ReactNode {
  const none = () => {};
  return (
    <>
      <BusinessesPage onEditBusiness={none} onViewBusiness={none} />
      <OffertesPage onEditOfferte={none} />
      <InvoicesPage onEditInvoice={none} onEditCreditNote={none} onOpenCustomization={none} />
      <ExpensesPage onEditExpense={none} onOpenCategories={none} />
      <VatPage onOpenInvoice={none} />
      <ReportsPage />
      <SettingsPage />
      {/* The fixed-width font of the settings' bank fields, which no page shows
          before them: the rehearsal's layout finds and loads it, their first visit need not. */}
      <span className="font-mono">NL00 BANK 0123 4567 89</span>
    </>
  );
}

/**
 * What the first click on the sidebar runs besides the new page, once, where
 * no one sees it: React's way from a click to a new state, and the frame's
 * reducer (in a reducer of its own).
 */
function FirstClickRehearsal() {
  const [, dispatch] = useReducer(frameReducer, undefined, initialFrameState);
  return <button type="button" data-rehearsal-click onClick={() => dispatch({ type: 'navigate', page: 'invoices' })} />;
}

/** The current page; the four list pages are mounted afresh when their counter rises. */
function renderPage({ frame: s, dispatch, firstScreenShown }: FrameContext): ReactNode {
  switch (s.page) {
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
          onShown={firstScreenShown}
        />
      );
  }
}

function renderOverlay(overlay: OverlayId, context: FrameContext): ReactNode {
  const { frame: s, dispatch } = context;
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
            void context.openInvoiceById(invoiceId);
          }}
        />
      );
    case 'invoice_editor':
      return (
        <InvoiceEditor
          invoice={s.invoiceEditor.invoice}
          onClose={() => dispatch({ type: 'invoiceEditorClosed' })}
          onSave={() => dispatch({ type: 'invoiceEditorSaved' })}
          onOpenOfferte={context.openSourceOfferte}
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
          onSave={(business) => dispatch({ type: 'businessEditorSaved', business })}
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
