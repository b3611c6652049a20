// Argument decoders: pick one named argument of a command call and read it
// into a record or a list of lines. A failure is the text
// "invalid args `KEY` for command `CMD`: ..." that the command layer returns
// as the call's error value; the command body then never runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/json.h"
#include "records/records.h"
#include "records/result.h"

namespace brevaan {

// What an argument decoder sees of a command call.
struct CommandCall {
  std::string_view command;
  const json::Value* args = nullptr;  // the arguments object
  bool bytes_payload = false;         // the call carried raw bytes instead of JSON
};

// "invalid args `KEY` for command `CMD`: " + text
std::string wrap_arg_error(std::string_view key, std::string_view command, std::string_view text);

// Looks up `key` in the call's arguments: the member, or the unwrapped
// argument-level error text.
Result<const json::Value*> lookup_arg(const CommandCall& call, std::string_view key);

template <class R>
Result<R> decode_arg(const CommandCall& call, std::string_view key) {
  auto member = lookup_arg(call, key);
  if (!member) return Error{wrap_arg_error(key, call.command, member.error())};
  auto r = records::read_value<R>(**member);
  if (!r) return Error{wrap_arg_error(key, call.command, r.error())};
  return r;
}

template <class R>
Result<std::vector<R>> decode_list_arg(const CommandCall& call, std::string_view key) {
  auto member = lookup_arg(call, key);
  if (!member) return Error{wrap_arg_error(key, call.command, member.error())};
  auto r = records::read_list<R>(**member);
  if (!r) return Error{wrap_arg_error(key, call.command, r.error())};
  return r;
}

Result<OnboardingCompany> parse_onboarding_company(const CommandCall& call);
Result<Company> parse_company(const CommandCall& call);
Result<Business> parse_business(const CommandCall& call);
Result<BusinessContact> parse_business_contact(const CommandCall& call);
Result<Invoice> parse_invoice(const CommandCall& call);
Result<CreateInvoiceRequest> parse_create_invoice_request(const CommandCall& call);
Result<CreateCreditNoteRequest> parse_create_credit_note_request(const CommandCall& call);
Result<UpdateCreditNoteRequest> parse_update_credit_note_request(const CommandCall& call);
Result<CreateOfferteRequest> parse_create_offerte_request(const CommandCall& call);
Result<UpdateOfferteRequest> parse_update_offerte_request(const CommandCall& call);
Result<Expense> parse_expense(const CommandCall& call);
Result<CreateExpenseRequest> parse_create_expense_request(const CommandCall& call);
Result<ExpenseCategory> parse_expense_category(const CommandCall& call);
Result<std::vector<InvoiceLine>> parse_invoice_lines(const CommandCall& call);
Result<std::vector<CreditNoteLine>> parse_credit_note_lines(const CommandCall& call);
Result<std::vector<ExpenseLine>> parse_expense_lines(const CommandCall& call);

}  // namespace brevaan
