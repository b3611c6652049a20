/*
 * Reads the company's row and overwrites it from a complete record. A write first refuses
 * separators that would make amounts unreadable, then turns empty optional texts into absent ones,
 * then checks a logo that differs from the stored one, and only after that runs its single UPDATE.
 * A refusal on the way therefore leaves the row as it was.
 */
#include "commands/company.h"

#include <optional>
#include <string>
#include <utility>

#include "commands/file_management.h"
#include "database/readers.h"
#include "database/rows.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "dispatch/command_table.h"

namespace brevaan {

namespace {

void empty_to_absent(std::optional<std::string>& text) {
  if (text && text->empty()) text.reset();
}

}  // namespace

// A missing row is answered with the fixed text instead of the database's own message.
Result<Company> get_company(db::Connection& conn) {
  return db::or_not_found(db::query_company_row(conn), kCompanyNotFoundText);
}

namespace {

bool has_digit(const std::string& text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

// The order matters: the decimal separator is known to be non-empty before the two are compared,
// so an absent thousands separator never counts as equal. "," with "" passes, "," with "," is
// refused, and so is "1" with ".".
Status readable_separators(const Company& company) {
  if (company.decimal_separator.empty()) return Error{kNoDecimalSeparatorText};
  if (has_digit(company.decimal_separator) || has_digit(company.thousands_separator)) {
    return Error{kDigitSeparatorText};
  }
  if (company.decimal_separator == company.thousands_separator) return Error{kEqualSeparatorsText};
  return ok_status();
}

}  // namespace

Status update_company(db::Connection& conn, Company company) {
  // Amounts written with these must read back as they were.
  if (auto s = readable_separators(company); !s) return s;
  // These are pointers into the by-value copy, so the caller's record stays untouched. A new
  // optional text column belongs in this list if its empty text is to be stored as NULL.
  for (auto* text : {&company.trade_name, &company.kvk_number, &company.vat_number, &company.iban, &company.bic,
                     &company.logo_path, &company.email, &company.phone, &company.primary_color,
                     &company.secondary_color, &company.accent_color, &company.invoice_template,
                     &company.logo_alignment}) {
    empty_to_absent(*text);
  }
  if (!company.invoice_font) company.invoice_font = std::string();
  // A newly chosen logo the PDFs could not use is refused here, not left
  // out of every PDF later without a word.
  if (company.logo_path) {
    auto stored = db::query_single_opt_text(conn, "SELECT logo_path FROM companies WHERE id = ?", {company.id});
    // An unchanged logo path skips the size check, so other settings can still be saved. When the
    // stored path can't be read, the logo counts as new and is checked.
    if (!stored || *stored != company.logo_path) {
      if (auto s = check_logo_size(*company.logo_path); !s) return s;
    }
  }

  // Values are bound by position: their order must follow the SET list exactly, with the id last
  // for the WHERE.
  auto r = db::execute(conn,
                       "UPDATE companies SET name = ?, trade_name = ?, legal_form = ?, address = ?, country = ?, "
                       "kvk_number = ?, vat_number = ?, iban = ?, bic = ?, default_payment_term = ?, is_kor = ?, "
                       "logo_path = ?, email = ?, phone = ?, date_format = ?, currency = ?, currency_symbol = ?, "
                       "decimal_separator = ?, thousands_separator = ?, primary_color = ?, secondary_color = ?, "
                       "accent_color = ?, invoice_template = ?, hide_company_name_in_invoice = ?, "
                       "invoice_font = ?, logo_size = ?, logo_alignment = ? WHERE id = ?",
                       {company.name, company.trade_name, company.legal_form, company.address, company.country,
                        company.kvk_number, company.vat_number, company.iban, company.bic,
                        company.default_payment_term, company.is_kor, company.logo_path, company.email,
                        company.phone, company.date_format, company.currency, company.currency_symbol,
                        company.decimal_separator, company.thousands_separator, company.primary_color,
                        company.secondary_color, company.accent_color, company.invoice_template,
                        company.hide_company_name_in_invoice, company.invoice_font, company.logo_size,
                        company.logo_alignment, company.id});
  if (!r) return std::move(r).take_error();
  return ok_status();
}

void register_company_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_company", params(db_read()), [](db::Connection& conn) { return get_company(conn); });
  table.sync("update_company", params(db_conn(), arg<Company>("company")),
             [](db::Connection& conn, Company company) { return update_company(conn, std::move(company)); });
}

}  // namespace brevaan
