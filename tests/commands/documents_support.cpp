/*
 * Prepares the state the document tests start from and makes their documents through the program's
 * own commands, so these pass the same checks as a user's. SetUp changes two things that belong to
 * the whole process, the TZ variable and the clock source, and TearDown must put both back before
 * the next test. The helpers that make a document return its id. When a command refuses, they
 * record a failure that does not stop the test and return an empty id.
 */
#include "documents_support.h"

#include <cstdlib>
#include <ctime>

#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "database/open.h"

namespace brevaan::document_tests {

namespace {
// A copy of the text, because the pointer from getenv may no longer hold once setenv has run. It
// is read only when g_had_tz is true.
std::optional<std::string> g_saved_tz;
bool g_had_tz = false;
}  // namespace

clock::TimePoint utc(int year, unsigned month, unsigned day, int hour, int minute) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
         minutes{minute};
}

void DocumentsTest::SetUp() {
  CommandsDbTest::SetUp();
  // A fatal failure in the base SetUp returns from that function only, so without this check the
  // code below would go on without a usable database.
  if (HasFatalFailure()) return;
  const char* tz = std::getenv("TZ");
  g_had_tz = tz != nullptr;
  if (tz) g_saved_tz = tz;
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Amsterdam's rule, without the zone files
  tzset();
  // Noon UTC on 10 March falls before the last Sunday of March, so local time is still one hour
  // ahead: 13:00 on the same date.
  at(utc(2026, 3, 10));
  exec(std::string("INSERT INTO businesses (id, company_id, name) VALUES ('") + kBusiness + "', '" +
       db::kCompanyId + "', 'Klant BV');" + "INSERT INTO business_contacts (id, business_id, first_name, last_name) " +
       "VALUES ('" + kContact + "', '" + kBusiness + "', 'Jan', 'Jansen');");
}

void DocumentsTest::TearDown() {
  clock::set_now_source({});
  // A variable that was not set is removed again instead of being left behind as an empty one.
  if (g_had_tz) setenv("TZ", g_saved_tz->c_str(), 1);
  else unsetenv("TZ");
  tzset();
  CommandsDbTest::TearDown();
}

// The lambda keeps its own copy of the moment, so the clock can go on answering it after this call
// has returned.
void DocumentsTest::at(clock::TimePoint t) { clock::set_now_source([t] { return t; }); }

Invoice DocumentsTest::draft_invoice() {
  Invoice i;
  i.company_id = db::kCompanyId;
  i.business_id = kBusiness;
  i.invoice_date = "2026-03-02";
  i.due_date = "2026-04-01";
  i.status = "draft";
  i.subtotal = 10000;
  i.vat_total = 2100;
  i.total = 12100;
  return i;
}

std::string DocumentsTest::create_invoice(const Invoice& invoice, const std::vector<InvoiceLine>& lines) {
  auto made = create_invoice_with_lines(conn(), CreateInvoiceRequest{invoice, lines});
  EXPECT_TRUE(made.ok()) << made.error();
  return made ? made->id : std::string();
}

std::string DocumentsTest::invoice_with_status(const std::string& status, int64_t total) {
  Invoice i = draft_invoice();
  // The totals are the lines' own: 100,00 + 21 % VAT for the usual 121,00,
  // else one line of the whole amount at 0 %.
  std::string id = create_invoice(i, {total == 12100 ? line<InvoiceLine>("Werk", 1, 10000, 21)
                                                     : line<InvoiceLine>("Werk", 1, total, 0)});
  // The invoice is stored as a draft first and then moved by the status command, so a status that
  // command refuses shows up as a test failure.
  if (status != "draft") {
    auto s = update_invoice_status(conn(), id, status);
    EXPECT_TRUE(s.ok()) << s.error();
  }
  return id;
}

std::string DocumentsTest::credit(const std::string& invoice_id, int64_t total) {
  CreateCreditNoteRequest r;
  r.original_invoice_id = invoice_id;
  r.credit_note_date = "2026-03-05";
  r.lines = {line<CreditNoteLine>("Correctie", 1, total, 0)};
  auto made = create_credit_note_with_lines(conn(), r);
  EXPECT_TRUE(made.ok()) << made.error();
  return made ? made->id : std::string();
}

std::string DocumentsTest::create_offerte(const std::string& valid_until) {
  CreateOfferteRequest r;
  r.offerte.company_id = db::kCompanyId;
  r.offerte.business_id = kBusiness;
  r.offerte.offerte_date = "2026-03-01";
  r.offerte.valid_until = valid_until;
  // 1.5 × 1999 is 2998.5 cents, so the amount of this quote does not come out on a whole cent.
  r.lines = {line<OfferteLine>("Ontwerp", 1.5, 1999, 21)};
  auto made = create_offerte_with_lines(conn(), r);
  EXPECT_TRUE(made.ok()) << made.error();
  return made ? made->id : std::string();
}

// Expects a quote that is still a concept, since the paths start there. A status without a path
// here leaves the quote as it is, and a refused step ends the walk.
void DocumentsTest::offerte_to(const std::string& id, const std::string& status) {
  std::vector<std::string> path;
  if (status == "verstuurd") path = {"verstuurd"};
  if (status == "geaccepteerd") path = {"verstuurd", "geaccepteerd"};
  if (status == "afgewezen") path = {"verstuurd", "afgewezen"};
  for (const std::string& s : path) {
    auto r = update_offerte_status(conn(), id, s);
    ASSERT_TRUE(r.ok()) << r.error();
  }
}

int64_t DocumentsTest::count(const std::string& table) { return std::stoll(scalar("SELECT COUNT(*) FROM " + table)); }

}  // namespace brevaan::document_tests
