// Every screen of the web application and how it is wired to the frame. The
// entry point hands this to the frame (main.tsx); the frame itself imports no
// screen. A new screen is added here and, when it lies in front of the pages,
// as an overlay of the frame's state (frame/frameState.ts).
import type { ReactNode } from 'react';
import type { Business } from './api/businesses';
import type { Expense } from './api/expenses';
import type { Invoice } from './api/invoices';
import type { Offerte } from './api/offertes';
import { BusinessDetail } from './businesses/BusinessDetail';
import { BusinessEditor } from './businesses/BusinessEditor';
import { BusinessesPage } from './businesses/BusinessesPage';
import { ContactDetail } from './businesses/ContactDetail';
import { ContactEditor } from './businesses/ContactEditor';
import { CreditNoteEditor } from './creditnotes/CreditNoteEditor';
import { InvoiceCustomizationPage } from './customization/InvoiceCustomizationPage';
import { DashboardPage } from './dashboard/DashboardPage';
import { ExpenseCategoriesPage } from './expenses/ExpenseCategoriesPage';
import { ExpenseEditor } from './expenses/ExpenseEditor';
import { ExpensesPage } from './expenses/ExpensesPage';
import type { OverlayId } from './frame/frameState';
import type { FrameContext, FrameDispatch, FrameScreens } from './frame/screens';
import { InvoiceEditor } from './invoices/InvoiceEditor';
import { InvoicesPage } from './invoices/InvoicesPage';
import { AppHeader } from './notifications/AppHeader';
import { startNotificationScheduler } from './notifications/scheduler';
import { OfferteEditor } from './offertes/OfferteEditor';
import { OffertesPage } from './offertes/OffertesPage';
import { OnboardingWizard } from './onboarding/OnboardingWizard';
import { ReportsPage } from './reports/ReportsPage';
import { SettingsPage } from './settings/SettingsPage';
import { UpdateBanner } from './update/UpdateBanner';
import { useUpdateCheck } from './update/useUpdateCheck';
import { VatPage } from './vat/VatPage';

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
};

const openInvoiceEditor = (dispatch: FrameDispatch) => (invoice?: Invoice | null) =>
  dispatch({ type: 'openInvoiceEditor', invoice: invoice ?? null });
const openOfferteEditor = (dispatch: FrameDispatch) => (offerte?: Offerte | null) =>
  dispatch({ type: 'openOfferteEditor', offerte: offerte ?? null });
const openExpenseEditor = (dispatch: FrameDispatch) => (expense?: Expense | null) =>
  dispatch({ type: 'openExpenseEditor', expense: expense ?? null });
const openBusinessEditor = (dispatch: FrameDispatch) => (business?: Business | null) =>
  dispatch({ type: 'openBusinessEditor', business: business ?? null });

/** The current page; the four list pages are mounted afresh when their counter rises. */
function renderPage({ frame: s, dispatch }: FrameContext): ReactNode {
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
