// Every record of the command channel and the JSON files, each declared once:
// the struct with its fields in declaration order, and its descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace brevaan {

using OptText = std::optional<std::string>;

// ---- Document lines: one shape, four parent keys.
//
// Every document line has the same fields; only the record's name and the
// key of its parent's identifier on the channel differ. In code the parent
// is `parent_id` for all four kinds.

template <class Kind>
struct DocumentLine {
  OptText id;
  OptText parent_id;  // on the channel: Kind::parent_key
  std::string description;
  double quantity = 0;
  int64_t unit_price = 0;
  double vat_rate = 0;
  int64_t total = 0;
  OptText created_at;
  bool operator==(const DocumentLine&) const = default;
};

struct InvoiceLineKind {
  static constexpr std::string_view name = "InvoiceLine";
  static constexpr std::string_view parent_key = "invoice_id";
};
struct CreditNoteLineKind {
  static constexpr std::string_view name = "CreditNoteLine";
  static constexpr std::string_view parent_key = "credit_note_id";
};
struct OfferteLineKind {
  static constexpr std::string_view name = "OfferteLine";
  static constexpr std::string_view parent_key = "offerte_id";
};
struct ExpenseLineKind {
  static constexpr std::string_view name = "ExpenseLine";
  static constexpr std::string_view parent_key = "expense_id";
};

using InvoiceLine = DocumentLine<InvoiceLineKind>;
using CreditNoteLine = DocumentLine<CreditNoteLineKind>;
using OfferteLine = DocumentLine<OfferteLineKind>;
using ExpenseLine = DocumentLine<ExpenseLineKind>;

// ---- The own company.

struct Company {
  std::string id;
  std::string name;
  OptText trade_name;
  std::string legal_form;
  std::string address;
  std::string country;
  OptText kvk_number;
  OptText vat_number;
  OptText iban;
  OptText bic;
  int32_t default_payment_term = 0;
  bool is_kor = false;
  OptText logo_path;
  OptText email;
  OptText phone;
  std::string date_format;
  std::string currency;
  std::string currency_symbol;
  std::string decimal_separator;
  std::string thousands_separator;
  OptText primary_color;
  OptText secondary_color;
  OptText accent_color;
  OptText invoice_template;
  bool hide_company_name_in_invoice = false;
  OptText invoice_font;
  std::optional<int32_t> logo_size;
  OptText logo_alignment;
  std::string created_at;
  bool operator==(const Company&) const = default;
};

// ---- Relations and their contact persons.

struct Business {
  std::string id;
  std::string company_id;
  std::string name;
  OptText trade_name;
  OptText legal_form;
  OptText address;
  OptText country;
  OptText vat_number;
  OptText kvk_number;
  OptText website;
  OptText email;
  OptText phone;
  std::optional<int32_t> payment_term;
  bool is_customer = false;
  bool is_supplier = false;
  OptText notes;
  bool is_active = false;
  std::string created_at;
  bool operator==(const Business&) const = default;
};

struct BusinessContact {
  std::string id;
  std::string business_id;
  OptText gender;
  std::string first_name;
  OptText middle_name;
  std::string last_name;
  OptText role;
  OptText email;
  OptText phone;
  bool is_primary = false;
  bool receives_invoices = false;
  OptText notes;
  OptText created_at;
  bool operator==(const BusinessContact&) const = default;
};

// ---- Invoices and credit notes.

struct Invoice {
  std::string id;
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  std::string invoice_number;
  std::string invoice_date;
  std::string due_date;
  std::string status;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  OptText paid_at;
  OptText sent_at;
  OptText notes;
  std::string created_at;
  // What the invoice still asks to be paid, as the lists read it (its total
  // less its sent credit notes while it is sent or overdue, else 0); absent
  // where an invoice is not read as a list shows it.
  std::optional<int64_t> outstanding;
  // Where it stands on every screen: its effective status, or "credited"
  // when it is sent and its sent credit notes leave nothing to pay; what may
  // still be credited on it (the credit limit's room, drafts counted); and
  // whether it was issued (sent or paid, ever). All three as the lists read
  // them, absent elsewhere.
  OptText standing;
  std::optional<int64_t> creditable;
  std::optional<bool> issued;
  bool operator==(const Invoice&) const = default;
};

struct CreditNote {
  std::string id;
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  std::string original_invoice_id;
  std::string credit_note_number;
  std::string credit_note_date;
  std::string status;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  OptText sent_at;
  OptText notes;
  std::string created_at;
  bool operator==(const CreditNote&) const = default;
};

struct CreateInvoiceRequest {
  Invoice invoice;
  std::vector<InvoiceLine> lines;
  bool operator==(const CreateInvoiceRequest&) const = default;
};

struct CreateCreditNoteRequest {
  std::string original_invoice_id;
  std::string credit_note_date;
  OptText notes;
  std::vector<CreditNoteLine> lines;
  bool operator==(const CreateCreditNoteRequest&) const = default;
};

struct UpdateCreditNoteRequest {
  std::string id;
  std::string credit_note_date;
  OptText notes;
  bool operator==(const UpdateCreditNoteRequest&) const = default;
};

// ---- Quotes.

struct Offerte {
  std::string id;
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  std::string offerte_number;
  std::string offerte_date;
  std::string valid_until;
  std::string status;
  std::string effective_status;
  OptText subject;
  OptText intro_text;
  OptText outro_text;
  int64_t subtotal = 0;
  int64_t vat_total = 0;
  int64_t total = 0;
  OptText invoice_id;
  OptText notes;
  OptText archived_at;
  std::string created_at;
  std::string updated_at;
  bool operator==(const Offerte&) const = default;
};

struct CreateOfferteInput {
  std::string company_id;
  std::string business_id;
  OptText contact_id;
  std::string offerte_date;
  std::string valid_until;
  OptText subject;
  OptText intro_text;
  OptText outro_text;
  OptText notes;
  bool operator==(const CreateOfferteInput&) const = default;
};

struct CreateOfferteRequest {
  CreateOfferteInput offerte;
  std::vector<OfferteLine> lines;
  bool operator==(const CreateOfferteRequest&) const = default;
};

struct UpdateOfferteRequest {
  Offerte offerte;
  std::vector<OfferteLine> lines;
  bool operator==(const UpdateOfferteRequest&) const = default;
};

// ---- Expenses.

struct Expense {
  std::string id;
  std::string company_id;
  OptText business_id;
  std::string date;
  std::string description;
  int64_t amount = 0;
  int64_t vat_amount = 0;
  std::string category;
  std::string payment_method;
  OptText receipt_path;
  OptText notes;
  OptText paid_at;
  std::string created_at;
  // The name of the receipt's file as the user chose it; the stored copy has
  // a name of its own (receipt_path).
  OptText receipt_name;
  // Whether its VAT counts as input VAT: as its category said when it was
  // stored or last changed, kept with it (a later edit of the category
  // changes no expense recorded before). Always given by the core; what a
  // caller sends is not read.
  std::optional<bool> vat_deductible;
  bool operator==(const Expense&) const = default;
};

struct ExpenseCategory {
  std::string id;
  std::string company_id;
  std::string name;
  OptText description;
  bool is_vat_deductible = false;
  bool is_active = false;
  std::string created_at;
  bool operator==(const ExpenseCategory&) const = default;
};

struct CreateExpenseRequest {
  Expense expense;
  std::vector<ExpenseLine> lines;
  bool operator==(const CreateExpenseRequest&) const = default;
};

// ---- Onboarding and the settings files.

struct OnboardingCompany {
  std::string name;
  OptText kvk_number;
  OptText vat_number;
  OptText iban;
  OptText address;
  OptText email;
  OptText phone;
  bool operator==(const OnboardingCompany&) const = default;
};

// The content of config.json.
struct OnboardingConfig {
  std::string data_path;
  bool initialized = false;
  bool operator==(const OnboardingConfig&) const = default;
};

// The content of telemetry.json.
struct TelemetryConfig {
  std::string install_id;
  bool opt_out = false;
  bool operator==(const TelemetryConfig&) const = default;
};

// ---- The release manifest.

struct PlatformAsset {
  std::string download_url;
  bool operator==(const PlatformAsset&) const = default;
};

struct RawManifest {
  std::string version;
  std::optional<PlatformAsset> windows;
  std::optional<PlatformAsset> macos;
  OptText release_notes;
  bool operator==(const RawManifest&) const = default;
};

// The answer of check_for_update.
struct UpdateInfo {
  std::string version;
  std::string download_url;
  OptText release_notes;
  bool operator==(const UpdateInfo&) const = default;
};

// One invoice of the due-date reminders.
struct InvoiceNotification {
  std::string invoice_id;
  std::string invoice_number;
  std::string due_date;
  int64_t days_until_due = 0;
  bool is_overdue = false;
  int64_t amount = 0;
  bool operator==(const InvoiceNotification&) const = default;
};

// ---- Summary results.

struct OfferteDefaults {
  OptText intro_text;
  OptText outro_text;
  bool operator==(const OfferteDefaults&) const = default;
};

struct DashboardStats {
  int64_t outstanding_invoices = 0;
  int64_t revenue_this_month = 0;
  int64_t revenue_this_year = 0;
  int64_t expenses_this_month = 0;
  int64_t profit_this_month = 0;
  bool operator==(const DashboardStats&) const = default;
};

struct MonthlyRevenue {
  std::string month;  // "01" … "12"
  int64_t revenue = 0;
  bool operator==(const MonthlyRevenue&) const = default;
};

struct MonthlyExpenseTotal {
  std::string month;
  int64_t total = 0;
  bool operator==(const MonthlyExpenseTotal&) const = default;
};

struct CategoryTotal {
  std::string category;
  int64_t total = 0;
  bool operator==(const CategoryTotal&) const = default;
};

struct OfferteForInvoice {
  std::string offerte_id;
  std::string offerte_number;
  bool operator==(const OfferteForInvoice&) const = default;
};

struct OfferteDashboardStats {
  int64_t open_offertes_count = 0;
  int64_t open_offertes_value = 0;
  bool operator==(const OfferteDashboardStats&) const = default;
};

// What the VAT return of one period is computed from: the period's counted
// invoices, sent credit notes and expenses (and those of any date that names
// no real day), with their lines and the lines of the invoices the credit
// notes credit.
// The relation's country and VAT number as a sent invoice or credit note
// printed them (its copy of its parties): what its sale is classified by.
struct PrintedSaleParty {
  std::string document_id;
  OptText business_country;
  OptText business_vat_number;
  bool operator==(const PrintedSaleParty&) const = default;
};

struct VatDocuments {
  std::vector<Invoice> invoices;
  std::vector<InvoiceLine> invoice_lines;
  std::vector<CreditNote> credit_notes;
  std::vector<CreditNoteLine> credit_note_lines;
  std::vector<Expense> expenses;
  std::vector<ExpenseLine> expense_lines;
  // One per listed invoice and credit note that has a copy of its parties.
  std::vector<PrintedSaleParty> printed_parties;
  bool operator==(const VatDocuments&) const = default;
};

// ------------------------------------------------------------ descriptors

namespace records {

#define BREVAAN_RECORD(T, ...)                                    \
  template <>                                                     \
  struct Descriptor<T> {                                          \
    static constexpr std::string_view name = #T;                  \
    static const auto& fields() {                                 \
      using Self = T;                                             \
      static const auto f = std::make_tuple(__VA_ARGS__);         \
      return f;                                                   \
    }                                                             \
  };
#define BREVAAN_F(m) ::brevaan::records::field(#m, &Self::m)

// One descriptor for every line kind: the parent's key is the kind's.
template <class Kind>
struct Descriptor<DocumentLine<Kind>> {
  static constexpr std::string_view name = Kind::name;
  static const auto& fields() {
    using Self = DocumentLine<Kind>;
    static const auto f = std::make_tuple(BREVAAN_F(id), field(Kind::parent_key, &Self::parent_id),
                                          BREVAAN_F(description), BREVAAN_F(quantity), BREVAAN_F(unit_price),
                                          BREVAAN_F(vat_rate), BREVAAN_F(total), BREVAAN_F(created_at));
    return f;
  }
};

BREVAAN_RECORD(Company, BREVAAN_F(id), BREVAAN_F(name), BREVAAN_F(trade_name), BREVAAN_F(legal_form),
               BREVAAN_F(address), BREVAAN_F(country), BREVAAN_F(kvk_number), BREVAAN_F(vat_number),
               BREVAAN_F(iban), BREVAAN_F(bic), BREVAAN_F(default_payment_term), BREVAAN_F(is_kor),
               BREVAAN_F(logo_path), BREVAAN_F(email), BREVAAN_F(phone), BREVAAN_F(date_format),
               BREVAAN_F(currency), BREVAAN_F(currency_symbol), BREVAAN_F(decimal_separator),
               BREVAAN_F(thousands_separator), BREVAAN_F(primary_color), BREVAAN_F(secondary_color),
               BREVAAN_F(accent_color), BREVAAN_F(invoice_template),
               BREVAAN_F(hide_company_name_in_invoice), BREVAAN_F(invoice_font), BREVAAN_F(logo_size),
               BREVAAN_F(logo_alignment), BREVAAN_F(created_at))

BREVAAN_RECORD(Business, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(name), BREVAAN_F(trade_name),
               BREVAAN_F(legal_form), BREVAAN_F(address), BREVAAN_F(country), BREVAAN_F(vat_number),
               BREVAAN_F(kvk_number), BREVAAN_F(website), BREVAAN_F(email), BREVAAN_F(phone),
               BREVAAN_F(payment_term), BREVAAN_F(is_customer), BREVAAN_F(is_supplier), BREVAAN_F(notes),
               BREVAAN_F(is_active), BREVAAN_F(created_at))

BREVAAN_RECORD(BusinessContact, BREVAAN_F(id), BREVAAN_F(business_id), BREVAAN_F(gender),
               BREVAAN_F(first_name), BREVAAN_F(middle_name), BREVAAN_F(last_name), BREVAAN_F(role),
               BREVAAN_F(email), BREVAAN_F(phone), BREVAAN_F(is_primary), BREVAAN_F(receives_invoices),
               BREVAAN_F(notes), BREVAAN_F(created_at))

BREVAAN_RECORD(Invoice, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id),
               BREVAAN_F(invoice_number), BREVAAN_F(invoice_date), BREVAAN_F(due_date), BREVAAN_F(status),
               BREVAAN_F(subtotal), BREVAAN_F(vat_total), BREVAAN_F(total), BREVAAN_F(paid_at),
               BREVAAN_F(sent_at), BREVAAN_F(notes), BREVAAN_F(created_at), BREVAAN_F(outstanding),
               BREVAAN_F(standing), BREVAAN_F(creditable), BREVAAN_F(issued))

BREVAAN_RECORD(CreditNote, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(business_id),
               BREVAAN_F(contact_id), BREVAAN_F(original_invoice_id), BREVAAN_F(credit_note_number),
               BREVAAN_F(credit_note_date), BREVAAN_F(status), BREVAAN_F(subtotal), BREVAAN_F(vat_total),
               BREVAAN_F(total), BREVAAN_F(sent_at), BREVAAN_F(notes), BREVAAN_F(created_at))

BREVAAN_RECORD(CreateInvoiceRequest, BREVAAN_F(invoice), BREVAAN_F(lines))
BREVAAN_RECORD(CreateCreditNoteRequest, BREVAAN_F(original_invoice_id), BREVAAN_F(credit_note_date),
               BREVAAN_F(notes), BREVAAN_F(lines))
BREVAAN_RECORD(UpdateCreditNoteRequest, BREVAAN_F(id), BREVAAN_F(credit_note_date), BREVAAN_F(notes))

BREVAAN_RECORD(Offerte, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id),
               BREVAAN_F(offerte_number), BREVAAN_F(offerte_date), BREVAAN_F(valid_until), BREVAAN_F(status),
               BREVAAN_F(effective_status), BREVAAN_F(subject), BREVAAN_F(intro_text), BREVAAN_F(outro_text),
               BREVAAN_F(subtotal), BREVAAN_F(vat_total), BREVAAN_F(total), BREVAAN_F(invoice_id),
               BREVAAN_F(notes), BREVAAN_F(archived_at), BREVAAN_F(created_at), BREVAAN_F(updated_at))

BREVAAN_RECORD(CreateOfferteInput, BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(contact_id),
               BREVAAN_F(offerte_date), BREVAAN_F(valid_until), BREVAAN_F(subject), BREVAAN_F(intro_text),
               BREVAAN_F(outro_text), BREVAAN_F(notes))
BREVAAN_RECORD(CreateOfferteRequest, BREVAAN_F(offerte), BREVAAN_F(lines))
BREVAAN_RECORD(UpdateOfferteRequest, BREVAAN_F(offerte), BREVAAN_F(lines))

BREVAAN_RECORD(Expense, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(business_id), BREVAAN_F(date),
               BREVAAN_F(description), BREVAAN_F(amount), BREVAAN_F(vat_amount), BREVAAN_F(category),
               BREVAAN_F(payment_method), BREVAAN_F(receipt_path), BREVAAN_F(notes), BREVAAN_F(paid_at),
               BREVAAN_F(created_at), BREVAAN_F(receipt_name), BREVAAN_F(vat_deductible))
BREVAAN_RECORD(ExpenseCategory, BREVAAN_F(id), BREVAAN_F(company_id), BREVAAN_F(name), BREVAAN_F(description),
               BREVAAN_F(is_vat_deductible), BREVAAN_F(is_active), BREVAAN_F(created_at))
BREVAAN_RECORD(CreateExpenseRequest, BREVAAN_F(expense), BREVAAN_F(lines))

BREVAAN_RECORD(OnboardingCompany, BREVAAN_F(name), BREVAAN_F(kvk_number), BREVAAN_F(vat_number),
               BREVAAN_F(iban), BREVAAN_F(address), BREVAAN_F(email), BREVAAN_F(phone))
BREVAAN_RECORD(OnboardingConfig, BREVAAN_F(data_path), BREVAAN_F(initialized))
BREVAAN_RECORD(TelemetryConfig, BREVAAN_F(install_id),
               ::brevaan::records::field_with_default("opt_out", &Self::opt_out, false))

BREVAAN_RECORD(PlatformAsset, BREVAAN_F(download_url))
BREVAAN_RECORD(RawManifest, BREVAAN_F(version), BREVAAN_F(windows), BREVAAN_F(macos), BREVAAN_F(release_notes))
BREVAAN_RECORD(UpdateInfo, BREVAAN_F(version), BREVAAN_F(download_url), BREVAAN_F(release_notes))
BREVAAN_RECORD(InvoiceNotification, BREVAAN_F(invoice_id), BREVAAN_F(invoice_number), BREVAAN_F(due_date),
               BREVAAN_F(days_until_due), BREVAAN_F(is_overdue), BREVAAN_F(amount))

BREVAAN_RECORD(OfferteDefaults, BREVAAN_F(intro_text), BREVAAN_F(outro_text))
BREVAAN_RECORD(DashboardStats, BREVAAN_F(outstanding_invoices), BREVAAN_F(revenue_this_month),
               BREVAAN_F(revenue_this_year), BREVAAN_F(expenses_this_month), BREVAAN_F(profit_this_month))
BREVAAN_RECORD(OfferteForInvoice, BREVAAN_F(offerte_id), BREVAAN_F(offerte_number))
BREVAAN_RECORD(OfferteDashboardStats, BREVAAN_F(open_offertes_count), BREVAAN_F(open_offertes_value))
BREVAAN_RECORD(MonthlyRevenue, BREVAAN_F(month), BREVAAN_F(revenue))
BREVAAN_RECORD(MonthlyExpenseTotal, BREVAAN_F(month), BREVAAN_F(total))
BREVAAN_RECORD(CategoryTotal, BREVAAN_F(category), BREVAAN_F(total))
BREVAAN_RECORD(PrintedSaleParty, BREVAAN_F(document_id), BREVAAN_F(business_country),
               BREVAAN_F(business_vat_number))
BREVAAN_RECORD(VatDocuments, BREVAAN_F(invoices), BREVAAN_F(invoice_lines), BREVAAN_F(credit_notes),
               BREVAAN_F(credit_note_lines), BREVAAN_F(expenses), BREVAAN_F(expense_lines),
               BREVAAN_F(printed_parties))


}  // namespace records
}  // namespace brevaan
