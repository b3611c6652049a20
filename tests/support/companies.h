// The sample company the tests and benchmarks print documents for (header
// only, like files.h, so a benchmark can borrow it). A test that needs another
// value takes the sample and sets that field itself, beside what it checks.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "records/records.h"

namespace brevaan::testing {

// A company named `name` with the display settings a new administration
// starts with: dates as DD-MM-YYYY, the euro, "," for decimals and "." for
// thousands, and 30 days to pay. The rest is the caller's.
inline Company dutch_company(std::string name) {
  Company c;
  c.name = std::move(name);
  c.default_payment_term = 30;
  c.date_format = "DD-MM-YYYY";
  c.currency = "EUR";
  c.currency_symbol = "€";
  c.decimal_separator = ",";
  c.thousands_separator = ".";
  return c;
}

// The sample: Tarvik Studio in Amsterdam with the display settings above and
// every field a document prints of its seller (address, phone, mail, KvK,
// VAT number, IBAN, BIC). No id, legal form or look of its own.
inline Company sample_company() {
  Company c = dutch_company("Tarvik Studio");
  c.address = "Keizersgracht 1, 1015 AA Amsterdam";
  c.country = "NL";
  c.phone = "020-1234567";
  c.email = "info@tarvik.nl";
  c.kvk_number = "12345678";
  c.vat_number = "NL001234567B01";
  c.iban = "NL91ABNA0417164300";
  c.bic = "ABNANL2A";
  return c;
}

// Drops from `c` the fields a document prints beside its name and address.
inline void drop_contact_and_numbers(Company& c) {
  for (OptText* field : {&c.phone, &c.email, &c.kvk_number, &c.vat_number, &c.iban, &c.bic}) field->reset();
}

// The sample as onboarding enters it: its name, address, mail, phone, KvK,
// VAT number and IBAN.
inline OnboardingCompany sample_onboarding_company() {
  const Company c = sample_company();
  OnboardingCompany o;
  o.name = c.name;
  o.kvk_number = c.kvk_number;
  o.vat_number = c.vat_number;
  o.iban = c.iban;
  o.address = c.address;
  o.email = c.email;
  o.phone = c.phone;
  return o;
}

}  // namespace brevaan::testing
