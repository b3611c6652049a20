#include "dispatch/decoders.h"

namespace brevaan {

std::string wrap_arg_error(std::string_view key, std::string_view command, std::string_view text) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += text;
  return s;
}

Result<const json::Value*> lookup_arg(const CommandCall& call, std::string_view key) {
  if (call.bytes_payload) {
    return Error{"command " + std::string(call.command) + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload"};
  }
  const json::Value* v = call.args ? call.args->find(key) : nullptr;
  if (!v) return Error{"command " + std::string(call.command) + " missing required key " + std::string(key)};
  return v;
}

Result<OnboardingCompany> parse_onboarding_company(const CommandCall& c) { return decode_arg<OnboardingCompany>(c, "company"); }
Result<Company> parse_company(const CommandCall& c) { return decode_arg<Company>(c, "company"); }
Result<Business> parse_business(const CommandCall& c) { return decode_arg<Business>(c, "business"); }
Result<BusinessContact> parse_business_contact(const CommandCall& c) { return decode_arg<BusinessContact>(c, "contact"); }
Result<Invoice> parse_invoice(const CommandCall& c) { return decode_arg<Invoice>(c, "invoice"); }
Result<CreateInvoiceRequest> parse_create_invoice_request(const CommandCall& c) { return decode_arg<CreateInvoiceRequest>(c, "request"); }
Result<CreateCreditNoteRequest> parse_create_credit_note_request(const CommandCall& c) { return decode_arg<CreateCreditNoteRequest>(c, "request"); }
Result<UpdateCreditNoteRequest> parse_update_credit_note_request(const CommandCall& c) { return decode_arg<UpdateCreditNoteRequest>(c, "request"); }
Result<CreateOfferteRequest> parse_create_offerte_request(const CommandCall& c) { return decode_arg<CreateOfferteRequest>(c, "request"); }
Result<UpdateOfferteRequest> parse_update_offerte_request(const CommandCall& c) { return decode_arg<UpdateOfferteRequest>(c, "request"); }
Result<Expense> parse_expense(const CommandCall& c) { return decode_arg<Expense>(c, "expense"); }
Result<CreateExpenseRequest> parse_create_expense_request(const CommandCall& c) { return decode_arg<CreateExpenseRequest>(c, "request"); }
Result<ExpenseCategory> parse_expense_category(const CommandCall& c) { return decode_arg<ExpenseCategory>(c, "category"); }
Result<std::vector<InvoiceLine>> parse_invoice_lines(const CommandCall& c) { return decode_list_arg<InvoiceLine>(c, "lines"); }
Result<std::vector<CreditNoteLine>> parse_credit_note_lines(const CommandCall& c) { return decode_list_arg<CreditNoteLine>(c, "lines"); }
Result<std::vector<ExpenseLine>> parse_expense_lines(const CommandCall& c) { return decode_list_arg<ExpenseLine>(c, "lines"); }

}  // namespace brevaan
