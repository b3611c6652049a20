// What leaves the program with a document stays as it left: the parties a
// sent invoice, credit note or quote printed, whatever the records say
// later, and the number of a document whose PDF was written, which is never
// issued again and keeps its draft in its year. A number that never left is
// given again, so a year's series has no hole the program cannot explain.
// Against a real administration, the real typesetter and pdftotext.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/businesses.h"
#include "commands/credit_notes.h"
#include "commands/invoices.h"
#include "commands/offertes.h"
#include "commands/onboarding.h"
#include "commands/vat_documents.h"
#include "database/config.h"
#include "database/issued.h"
#include "database/open.h"
#include "documents_support.h"
#include "pdf_data/loaders.h"
#include "support/tools.h"

namespace brevaan::document_tests {
namespace {

namespace fs = std::filesystem;
using testing::CallAnswer;
using testing::run_tool;

class IssuedDocumentsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (HasFatalFailure()) return;
    exec(std::string("UPDATE businesses SET address = 'Klantstraat 1, 3511 AA Utrecht', "
                     "vat_number = 'NL001122334B01', payment_term = 14 WHERE id = '") +
         kBusiness + "'");
    exec("UPDATE companies SET address = 'Eigenweg 2, 8011 AB Zwolle', iban = 'NL91ABNA0417164300', "
         "bic = 'ABNANL2A', kvk_number = '12345678', vat_number = 'NL123456789B01', email = 'ik@eigen.nl', "
         "phone = '038 123 45 67'");
  }

  // The text of the document's PDF as the export command writes it.
  std::string exported_text(const std::string& command, const std::string& id_key, const std::string& id) {
    fs::path pdf = root() / (id + "-" + std::to_string(++exports_) + ".pdf");
    CallAnswer a = call(command, "{\"" + id_key + "\":\"" + id + "\",\"path\":\"" + pdf.string() + "\"}");
    EXPECT_TRUE(a.ok) << a.json;
    std::string text = run_tool("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_FALSE(text.empty()) << command;
    return text;
  }
  std::string invoice_text(const std::string& id) { return exported_text("export_invoice_pdf", "invoiceId", id); }
  std::string credit_note_text(const std::string& id) {
    return exported_text("export_credit_note_pdf", "creditNoteId", id);
  }
  std::string offerte_text(const std::string& id) { return exported_text("export_offerte_pdf", "offerteId", id); }

  // A draft invoice to the relation's contact person, with one line.
  std::string invoice_to_contact() {
    Invoice i = draft_invoice();
    i.contact_id = kContact;
    return create_invoice(i, {line<InvoiceLine>("Advieswerk maart", 1, 10000, 21, 10000)});
  }

  // Every record a document's parties come from, changed: the relation,
  // its contact person, the onboarding run again on the same folder with
  // other company details, then the company's name, address, IBAN, small-
  // business scheme and number and date formats.
  void edit_every_party_record() {
    exec(std::string("UPDATE businesses SET name = 'Andere Naam BV', address = 'Nieuwe Gracht 9, 2611 Delft', "
                     "vat_number = 'NL998877665B01', payment_term = 60 WHERE id = '") +
         kBusiness + "'");
    exec(std::string("UPDATE business_contacts SET first_name = 'Piet', middle_name = 'van', last_name = 'Dam' "
                     "WHERE id = '") +
         kContact + "'");
    OnboardingCompany again;
    again.name = "Opnieuw Bedrijf";
    again.address = "Startlaan 1, 3000 Rotterdam";
    again.iban = "NL20INGB0001234567";
    again.kvk_number = "87654321";
    again.vat_number = "NL111222333B01";
    again.email = "nieuw@opnieuw.nl";
    again.phone = "010 999 99 99";
    auto made = initialize_onboarding((root() / "administratie").string(), again);
    ASSERT_TRUE(made.ok()) << made.error();
    exec("UPDATE companies SET name = 'Hernoemd Bedrijf', address = 'Verhuisd 5, 1011 Amsterdam', "
         "iban = 'NL02RABO0123456789', is_kor = 1, date_format = 'YYYY-MM-DD', decimal_separator = '.', "
         "thousands_separator = ','");
  }

  int exports_ = 0;
};

TEST_F(IssuedDocumentsTest, ASentDocumentPrintsThePartiesItWasSentWithADraftTodays) {
  std::string invoice = invoice_to_contact();
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());
  CreateCreditNoteRequest r;
  r.original_invoice_id = invoice;
  r.credit_note_date = "2026-03-05";
  r.lines = {line<CreditNoteLine>("Korting", 1, 2000, 21)};
  auto note = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(note.ok()) << note.error();
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());
  std::string quote = create_offerte();
  offerte_to(quote, "verstuurd");
  std::string paid = invoice_to_contact();  // paid without being marked sent first
  ASSERT_TRUE(update_invoice_status(conn(), paid, "paid").ok());
  std::string draft = invoice_to_contact();

  const std::string invoice_before = invoice_text(invoice);
  const std::string note_before = credit_note_text(note->id);
  const std::string quote_before = offerte_text(quote);
  const std::string paid_before = invoice_text(paid);
  const std::string draft_before = invoice_text(draft);
  for (const std::string* text : {&invoice_before, &note_before, &paid_before, &draft_before}) {
    EXPECT_NE(text->find("Klant BV"), std::string::npos) << *text;
    EXPECT_NE(text->find("Jan Jansen"), std::string::npos) << *text;
    // (a credit note asks for no payment: only invoices print the IBAN)
    if (text != &note_before) {
      EXPECT_NE(text->find("NL91ABNA0417164300"), std::string::npos) << *text;
    }
  }
  EXPECT_NE(quote_before.find("Klant BV"), std::string::npos) << quote_before;

  edit_every_party_record();
  // Marking it sent or paid again keeps the first copy.
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "paid").ok());
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());

  EXPECT_EQ(invoice_text(invoice), invoice_before);
  EXPECT_EQ(credit_note_text(note->id), note_before);
  EXPECT_EQ(offerte_text(quote), quote_before);
  EXPECT_EQ(invoice_text(paid), paid_before);

  // The draft follows the records. (Under the KOR it leaves the program
  // only once it charges no VAT.)
  ASSERT_TRUE(update_invoice_lines(conn(), draft, {line<InvoiceLine>("Advieswerk maart", 1, 10000, 0, 10000)}).ok());
  const std::string draft_after = invoice_text(draft);
  EXPECT_NE(draft_after, draft_before);
  for (const char* now : {"Andere Naam BV", "Nieuwe Gracht 9", "NL998877665B01", "Piet van Dam", "Hernoemd Bedrijf",
                          "Verhuisd 5", "NL02RABO0123456789", "87654321", "2026-03-02", "kleineondernemersregeling"}) {
    EXPECT_NE(draft_after.find(now), std::string::npos) << now << "\n" << draft_after;
  }
  EXPECT_EQ(draft_after.find("Klant BV"), std::string::npos) << draft_after;

  // The screens read the relation each document printed; a draft has none.
  struct Case {
    std::string id;
    std::optional<std::string> name;
  } cases[] = {{invoice, "Klant BV"}, {note->id, "Klant BV"}, {quote, "Klant BV"}, {draft, std::nullopt},
               {"no-such-document", std::nullopt}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    auto printed = get_printed_relation(conn(), k.id);
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ(*printed ? std::optional<std::string>((*printed)->name) : std::nullopt, k.name);
    if (*printed) {
      EXPECT_EQ((*printed)->address, "Klantstraat 1, 3511 AA Utrecht");
      EXPECT_EQ((*printed)->id, kBusiness);
    }
  }
}

// An administration whose documents were sent before their parties were
// kept: opening it gives each sent document a copy of the records as they
// are then, so no later edit changes it; drafts get none.
TEST_F(IssuedDocumentsTest, OpeningAnOlderAdministrationKeepsTheSentDocumentsAsTheyReadThen) {
  std::string sent = invoice_to_contact();
  ASSERT_TRUE(update_invoice_status(conn(), sent, "sent").ok());
  std::string draft = invoice_to_contact();
  CreateCreditNoteRequest r;
  r.original_invoice_id = sent;
  r.credit_note_date = "2026-03-05";
  r.lines = {line<CreditNoteLine>("Korting", 1, 2000, 21)};
  auto note = create_credit_note_with_lines(conn(), r);
  ASSERT_TRUE(note.ok()) << note.error();
  ASSERT_TRUE(update_credit_note_status(conn(), note->id, "sent").ok());
  std::string draft_note = credit(sent, 100);
  std::string quote = create_offerte();
  offerte_to(quote, "afgewezen");
  std::string concept_quote = create_offerte();
  // What the records say when the administration is opened next.
  exec(std::string("UPDATE businesses SET vat_number = 'NL555666777B01' WHERE id = '") + kBusiness + "'");
  exec("DROP TABLE printed_parties; PRAGMA user_version = 1");
  {
    auto reopened = db::open_database();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
  }
  EXPECT_EQ(rows("SELECT document_id, company_name, business_name, business_vat_number, contact_first_name "
                 "FROM printed_parties ORDER BY document_id = '" + sent + "' DESC, document_id = '" + note->id +
                 "' DESC"),
            (std::vector<std::string>{sent + "|Eigen Bedrijf|Klant BV|NL555666777B01|Jan",
                                      note->id + "|Eigen Bedrijf|Klant BV|NL555666777B01|Jan",
                                      quote + "|Eigen Bedrijf|Klant BV|NL555666777B01|NULL"}));

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM printed_parties WHERE document_id IN ('" + draft + "', '" + draft_note +
                   "', '" + concept_quote + "')"),
            "0");

  edit_every_party_record();
  auto loaded = pdf::lock_and_load_invoice_pdf_data(state(), sent);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_TRUE(loaded->parties_printed);
  EXPECT_EQ(loaded->company.name, "Eigen Bedrijf");
  EXPECT_EQ(loaded->company.iban, "NL91ABNA0417164300");
  EXPECT_EQ(loaded->business.name, "Klant BV");
  EXPECT_EQ(loaded->business.address, "Klantstraat 1, 3511 AA Utrecht");
  EXPECT_EQ(loaded->business.vat_number, "NL555666777B01");
  EXPECT_EQ(loaded->business.payment_term, 14);
  EXPECT_EQ(loaded->contact_name, "Jan Jansen");
  auto current = pdf::lock_and_load_invoice_pdf_data(state(), draft);
  ASSERT_TRUE(current.ok()) << current.error();
  EXPECT_FALSE(current->parties_printed);
  EXPECT_EQ(current->company.name, "Hernoemd Bedrijf");
  EXPECT_EQ(current->business.name, "Andere Naam BV");
  EXPECT_EQ(current->contact_name, "Piet van Dam");
  auto draft_credit = pdf::lock_and_load_credit_note_pdf_data(state(), draft_note);
  ASSERT_TRUE(draft_credit.ok()) << draft_credit.error();
  EXPECT_EQ(draft_credit->business.name, "Andere Naam BV");
}

// The copy made at sending is what the document printed until then: for
// each kind, the PDF just before marking it sent is the PDF just after,
// every party field distinct so that two fields of the copy read back into
// each other's place (a KvK number as the BTW-id) show.
TEST_F(IssuedDocumentsTest, ThePdfJustBeforeSendingIsThePdfJustAfter) {
  exec(std::string("UPDATE businesses SET trade_name = 'Klant Handel', legal_form = 'bv', country = 'Belgium', "
                   "kvk_number = '0811223344', website = 'klant.example', email = 'factuur@klant.example', "
                   "phone = '+32 2 555 01 01' WHERE id = '") +
       kBusiness + "'");
  exec(std::string("UPDATE business_contacts SET middle_name = 'de' WHERE id = '") + kContact + "'");
  exec("UPDATE companies SET trade_name = 'Eigen Handelsnaam', legal_form = 'sole_proprietor', country = 'Nederland'");
  struct Kind {
    const char* name;
    std::function<std::string()> make;
    std::function<std::string(const std::string&)> text;
    std::function<void(const std::string&)> send;
  } kinds[] = {
      {"invoice", [&] { return invoice_to_contact(); }, [&](const std::string& id) { return invoice_text(id); },
       [&](const std::string& id) { ASSERT_TRUE(update_invoice_status(conn(), id, "sent").ok()); }},
      {"credit note", [&] { return credit(invoice_with_status("sent"), 2000); },
       [&](const std::string& id) { return credit_note_text(id); },
       [&](const std::string& id) { ASSERT_TRUE(update_credit_note_status(conn(), id, "sent").ok()); }},
      {"quote", [&] { return create_offerte(); }, [&](const std::string& id) { return offerte_text(id); },
       [&](const std::string& id) { offerte_to(id, "verstuurd"); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string id = k.make();
    const std::string before = k.text(id);
    for (const char* printed : {"Klant BV", "12345678", "NL123456789B01", "NL001122334B01"}) {
      EXPECT_NE(before.find(printed), std::string::npos) << printed << "\n" << before;
    }
    k.send(id);
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM printed_parties WHERE document_id = '" + id + "'"), "1");
    EXPECT_EQ(k.text(id), before);
  }
}

// Whatever program issues a document, the database copies its parties in
// the same write: a program of the previous release, which knows nothing of
// the copy, marking an invoice or credit note sent (sent_at set) or paid, or
// a quote sent, by plain SQL on its own connection to the file. Setting it
// again later keeps the first copy.
TEST_F(IssuedDocumentsTest, AnyProgramThatIssuesADocumentLeavesItsCopy) {
  std::string invoice = invoice_to_contact();
  std::string paid = invoice_to_contact();
  std::string credited = invoice_with_status("sent");
  std::string note = credit(credited, 2000);
  std::string quote = create_offerte();
  std::string draft = invoice_to_contact();
  exec("DELETE FROM printed_parties");
  const fs::path file = root() / "administratie" / config::kDatabaseFileName;
  auto other_program = [&](const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* fault = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &fault), SQLITE_OK) << (fault ? fault : "") << sql;
    sqlite3_free(fault);
    sqlite3_close(raw);
  };
  const std::string moment = "'2026-03-10T09:00:00+00:00'";
  struct Case {
    std::string id;
    std::string issue;
  } cases[] = {
      {invoice, "UPDATE invoices SET status = 'sent', sent_at = " + moment + " WHERE id = '" + invoice + "'"},
      {paid, "UPDATE invoices SET status = 'paid', paid_at = " + moment + " WHERE id = '" + paid + "'"},
      {note, "UPDATE credit_notes SET status = 'sent', sent_at = " + moment + " WHERE id = '" + note + "'"},
      {quote, "UPDATE offertes SET status = 'verstuurd' WHERE id = '" + quote + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.issue);
    other_program(c.issue);
    EXPECT_EQ(rows("SELECT business_name, company_kvk_number, company_vat_number FROM printed_parties WHERE "
                   "document_id = '" + c.id + "'"),
              std::vector<std::string>{"Klant BV|12345678|NL123456789B01"});
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM printed_parties WHERE document_id = '" + draft + "'"), "0");
  // The copy of the first time stays: the relation renamed, the documents
  // marked again.
  exec(std::string("UPDATE businesses SET name = 'Andere Naam BV' WHERE id = '") + kBusiness + "'");
  other_program("UPDATE invoices SET status = 'paid', paid_at = " + moment + " WHERE id = '" + invoice + "'");
  other_program("UPDATE offertes SET status = 'geaccepteerd' WHERE id = '" + quote + "'");
  EXPECT_EQ(scalar("SELECT group_concat(DISTINCT business_name) FROM printed_parties"), "Klant BV");
  // A document issued while the file had no triggers (a program of the
  // previous release after an older program made the copies) gets its copy
  // at the next open.
  other_program("DROP TRIGGER printed_parties_invoices_update; PRAGMA user_version = 3; UPDATE invoices SET "
                "status = 'sent', sent_at = " + moment + " WHERE id = '" + draft + "'");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM printed_parties WHERE document_id = '" + draft + "'"), "0");
  {
    auto reopened = db::open_database();
    ASSERT_TRUE(reopened.ok()) << reopened.error();
  }
  EXPECT_EQ(scalar("SELECT business_name FROM printed_parties WHERE document_id = '" + draft + "'"), "Andere Naam BV");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                   "'printed_parties_invoices_update'"),
            "1");
}

// The VAT return classifies a sent document's sale by the relation it was
// sent with: a Belgian customer's VAT number removed, or the relation moved
// to the Netherlands, after sending leaves the filed quarter as it was.
TEST_F(IssuedDocumentsTest, TheVatReturnReadsTheRelationADocumentWasSentWith) {
  exec(std::string("UPDATE businesses SET country = 'Belgium', vat_number = 'BE0123456789' WHERE id = '") +
       kBusiness + "'");
  std::string invoice = create_invoice(draft_invoice(), {line<InvoiceLine>("Advies", 1, 800000, 0)});
  ASSERT_TRUE(update_invoice_status(conn(), invoice, "sent").ok());
  std::string note = credit(invoice, 10000);
  ASSERT_TRUE(update_credit_note_status(conn(), note, "sent").ok());
  std::string unkept = create_invoice(draft_invoice(), {line<InvoiceLine>("Advies", 1, 5000, 0)});
  ASSERT_TRUE(update_invoice_status(conn(), unkept, "sent").ok());
  exec("DELETE FROM printed_parties WHERE document_id = '" + unkept + "'");  // sent before copies were kept
  exec(std::string("UPDATE businesses SET country = 'NL', vat_number = NULL WHERE id = '") + kBusiness + "'");

  auto docs = get_vat_documents(conn(), "2026-01-01", "2026-03-31");
  ASSERT_TRUE(docs.ok()) << docs.error();
  ASSERT_EQ(docs->invoices.size(), 2u);
  std::vector<PrintedSaleParty> want = {{invoice, "Belgium", "BE0123456789"}, {note, "Belgium", "BE0123456789"}};
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.document_id < b.document_id; });
  EXPECT_EQ(docs->printed_parties, want);
  auto answer = call("get_vat_documents", R"({"from":"2026-01-01","to":"2026-03-31"})");
  EXPECT_NE(answer.json.find(R"("printed_parties":[{"document_id":")"), std::string::npos) << answer.json;
}

// The three kinds of numbered documents as the numbering tests use them: a
// new draft dated `date` (credit notes credit one sent invoice of 2026), its
// number, a new date for it, its PDF export to `path` and its removal.
struct NumberedKind {
  const char* name;
  const char* export_command;
  const char* id_key;
  std::function<std::string(const std::string& date)> create;
  std::function<std::string(const std::string& id)> number;
  std::function<std::string(const std::string& id, const std::string& date)> redate;  // error_of
  std::function<void(const std::string& id)> remove;
};

class NumberingTest : public IssuedDocumentsTest {
 protected:
  void SetUp() override {
    IssuedDocumentsTest::SetUp();
    if (HasFatalFailure()) return;
    at(utc(2026, 12, 20));
    credited_ = invoice_with_status("sent", 100000000);
  }

  std::vector<NumberedKind> kinds() {
    return {
        {"invoice", "export_invoice_pdf", "invoiceId",
         [this](const std::string& date) {
           Invoice i = draft_invoice();
           i.invoice_date = date;
           i.due_date = date;
           return create_invoice(i);
         },
         [this](const std::string& id) { return scalar("SELECT invoice_number FROM invoices WHERE id = '" + id + "'"); },
         [this](const std::string& id, const std::string& date) {
           Invoice i = draft_invoice();
           i.id = id;
           i.invoice_date = date;
           i.due_date = date;
           return error_of(update_invoice(conn(), i));
         },
         [this](const std::string& id) { ASSERT_TRUE(delete_invoice(conn(), id).ok()); }},
        {"credit note", "export_credit_note_pdf", "creditNoteId",
         [this](const std::string& date) {
           CreateCreditNoteRequest r;
           r.original_invoice_id = credited_;
           r.credit_note_date = date;
           r.lines = {line<CreditNoteLine>("Correctie", 1, 100, 0)};
           auto note = create_credit_note_with_lines(conn(), r);
           EXPECT_TRUE(note.ok()) << note.error();
           return note ? note->id : std::string();
         },
         [this](const std::string& id) {
           return scalar("SELECT credit_note_number FROM credit_notes WHERE id = '" + id + "'");
         },
         [this](const std::string& id, const std::string& date) {
           return error_of(update_credit_note(conn(), {id, date, std::nullopt}));
         },
         [this](const std::string& id) { ASSERT_TRUE(delete_credit_note(conn(), id).ok()); }},
        {"quote", "export_offerte_pdf", "offerteId",
         [this](const std::string& date) {
           CreateOfferteRequest q;
           q.offerte.company_id = db::kCompanyId;
           q.offerte.business_id = kBusiness;
           q.offerte.offerte_date = date;
           q.offerte.valid_until = date;
           q.lines = {line<OfferteLine>("Ontwerp", 1, 1000, 21)};
           auto quote = create_offerte_with_lines(conn(), q);
           EXPECT_TRUE(quote.ok()) << quote.error();
           return quote ? quote->id : std::string();
         },
         [this](const std::string& id) { return scalar("SELECT offerte_number FROM offertes WHERE id = '" + id + "'"); },
         [this](const std::string& id, const std::string& date) {
           auto stored = get_offerte(conn(), id);
           if (!stored) return stored.error();
           UpdateOfferteRequest moved{*stored, {line<OfferteLine>("Ontwerp", 1, 1000, 21)}};
           moved.offerte.offerte_date = date;
           moved.offerte.valid_until = date;
           return error_of(update_offerte(conn(), moved));
         },
         [this](const std::string& id) { ASSERT_TRUE(delete_offerte(conn(), id).ok()); }},
    };
  }

  // The export command's answer for the document, its PDF to `path`.
  CallAnswer export_to(const NumberedKind& k, const std::string& id, const fs::path& path) {
    return call(k.export_command,
                std::string("{\"") + k.id_key + "\":\"" + id + "\",\"path\":\"" + path.string() + "\"}");
  }

  // Where the number stands: "released", "pending" or "free".
  std::string standing(const std::string& number) {
    if (scalar("SELECT COUNT(*) FROM released_numbers WHERE number = '" + number + "'") != "0") return "released";
    if (scalar("SELECT COUNT(*) FROM pending_releases WHERE number = '" + number + "'") != "0") return "pending";
    return "free";
  }

  // No documents but the credited invoice, no number released.
  void start_over() {
    exec("DELETE FROM credit_notes; DELETE FROM offertes; DELETE FROM invoices WHERE id <> '" + credited_ +
         "'; DELETE FROM released_numbers; DELETE FROM pending_releases");
  }

  std::string credited_;
};

// A number leaves the program only with a PDF that was written. A draft
// deleted from the middle of its year gives its number to the next
// document when the number never left; one that did stays a hole, and the
// program records why (released_numbers).
TEST_F(NumberingTest, OnlyAWrittenPdfReleasesANumberAndAFreedOneIsTakenAgain) {
  enum class Export { None, Written, Refused };
  struct Case {
    const char* kind;
    Export export_first;
  } cases[] = {
      {"invoice", Export::None},      {"invoice", Export::Written},      {"invoice", Export::Refused},
      {"credit note", Export::None},  {"credit note", Export::Written},  {"credit note", Export::Refused},
      {"quote", Export::None},        {"quote", Export::Written},        {"quote", Export::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.export_first == Export::None      ? ", never exported"
                                        : c.export_first == Export::Written ? ", exported"
                                                                            : ", export to a missing folder"));
    start_over();
    const std::vector<NumberedKind> all = kinds();
    const NumberedKind& k =
        *std::find_if(all.begin(), all.end(), [&](const NumberedKind& k) { return k.name == std::string(c.kind); });
    const std::string first = k.number(k.create("2026-12-01"));
    const std::string middle_id = k.create("2026-12-02");
    const std::string middle = k.number(middle_id);
    const std::string last = k.number(k.create("2026-12-03"));
    ASSERT_LT(first, middle);
    ASSERT_LT(middle, last);

    if (c.export_first == Export::Written) {
      CallAnswer a = export_to(k, middle_id, root() / "uit.pdf");
      EXPECT_TRUE(a.ok) << a.json;
      EXPECT_TRUE(fs::exists(root() / "uit.pdf"));
    } else if (c.export_first == Export::Refused) {
      CallAnswer a = export_to(k, middle_id, root() / "bestaat-niet" / "uit.pdf");
      EXPECT_FALSE(a.ok);
      EXPECT_NE(a.json.find("De PDF kon niet worden opgeslagen"), std::string::npos) << a.json;
    }
    EXPECT_EQ(standing(middle), c.export_first == Export::Written ? "released" : "free");

    k.remove(middle_id);
    const std::string next = k.number(k.create("2026-12-04"));
    if (c.export_first == Export::Written) {
      EXPECT_GT(next, last);
      EXPECT_EQ(standing(middle), "released");  // the hole's reason
    } else {
      EXPECT_EQ(next, middle);
    }
  }
}

// A draft moved across New Year whose number never left takes a number of
// its new year, and its old number is the next document's of the old year;
// one whose number left (a PDF written) keeps its year: the move is refused
// in words that name the number. Within its year any draft may move.
TEST_F(NumberingTest, ADraftKeepsItsYearOnceItsNumberLeftElseItsNumberIsGivenAgain) {
  struct Case {
    const char* kind;
    const char* other_year_date;
    const char* moved_number;  // never left
    const char* refusal;       // once exported
  } cases[] = {
      {"invoice", "2025-12-29", "INV-2025-0001",
       "Factuur INV-2026-0002 is al als PDF of per e-mail verstuurd; het nummer blijft bij 2026. Maak een nieuwe "
       "factuur in 2025."},
      {"credit note", "2027-01-04", "CN-2027-0001",
       "Creditnota CN-2026-0001 is al als PDF of per e-mail verstuurd; het nummer blijft bij 2026. Maak een nieuwe "
       "creditnota in 2027."},
      {"quote", "2025-12-29", "OFF-2025-001",
       // A quote has no mail hand-off.
       "Offerte OFF-2026-001 is al als PDF verstuurd; het nummer blijft bij 2026. Maak een nieuwe offerte in 2025."},
  };
  for (const NumberedKind& k : kinds()) {
    const Case& c = *std::find_if(std::begin(cases), std::end(cases),
                                  [&](const Case& c) { return c.kind == std::string(k.name); });
    for (bool exported : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (exported ? ", exported" : ", never left"));
      start_over();
      const std::string moved = k.create("2026-12-01");
      const std::string old_number = k.number(moved);
      const std::string second_id = k.create("2026-12-02");
      const std::string second = k.number(second_id);
      if (exported) {
        ASSERT_TRUE(export_to(k, moved, root() / "uit.pdf").ok);
      }

      if (exported) {
        EXPECT_EQ(k.redate(moved, c.other_year_date), c.refusal);
        EXPECT_EQ(k.number(moved), old_number);
      } else {
        EXPECT_EQ(k.redate(moved, c.other_year_date), "<ok>");
        EXPECT_EQ(k.number(moved), c.moved_number);
        // The old year's next document takes the number the draft gave up.
        EXPECT_EQ(k.number(k.create("2026-12-03")), old_number);
      }
      // Within its year it moves, its number unchanged.
      const std::string kept = k.number(moved);
      EXPECT_EQ(k.redate(moved, exported ? "2026-12-15" : std::string(c.other_year_date).replace(8, 2, "30")), "<ok>");
      EXPECT_EQ(k.number(moved), kept);
      EXPECT_EQ(k.number(second_id), second);  // the other draft is never renumbered
    }
  }
}

// A number once out stays out, so exporting its document again has nothing
// to reserve or release: the database is not written (no transaction, no
// sync of the file), the PDF is, and an export again that fails leaves the
// number out.
TEST_F(NumberingTest, ExportingANumberAlreadyOutAgainWritesNothingToTheDatabase) {
  for (const NumberedKind& k : kinds()) {
    SCOPED_TRACE(k.name);
    start_over();
    const std::string id = k.create("2026-12-01");
    const std::string number = k.number(id);
    ASSERT_TRUE(export_to(k, id, root() / "eerst.pdf").ok);
    ASSERT_EQ(standing(number), "released");
    auto changes = [this] {
      db::Connection& c = conn();
      return sqlite3_total_changes64(c.raw());
    };
    const auto before = changes();
    CallAnswer again = export_to(k, id, root() / "opnieuw.pdf");
    EXPECT_TRUE(again.ok) << again.json;
    EXPECT_TRUE(fs::exists(root() / "opnieuw.pdf"));
    EXPECT_EQ(changes(), before) << "the export again wrote to the database";
    CallAnswer refused = export_to(k, id, root() / "bestaat-niet" / "uit.pdf");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(standing(number), "released");
    EXPECT_EQ(count("pending_releases"), 0);
    k.remove(id);
    EXPECT_NE(k.number(k.create("2026-12-02")), number);
  }
}

// While a PDF or a mail hand-off is being made its number is reserved: taken
// for every new document until the last writing of it ends. One that wrote
// nothing frees it again; one that wrote releases it, and a reservation a
// crash left behind goes with it.
TEST_F(NumberingTest, AReservedNumberIsTakenUntilItsLastWritingEnds) {
  const std::string kept = scalar("SELECT invoice_number FROM invoices WHERE id = '" + credited_ + "'");
  ASSERT_EQ(kept, "INV-2026-0001");
  const std::string reserved = "INV-2026-0002";
  auto next = [&] { return next_invoice_number(conn(), "2026"); };
  auto left = [&] {
    auto r = db::number_has_left(conn(), db::DocumentKind::Invoice, reserved);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && *r;
  };
  ASSERT_EQ(next(), reserved);
  ASSERT_TRUE(db::reserve_number(conn(), db::DocumentKind::Invoice, reserved).ok());
  ASSERT_TRUE(db::reserve_number(conn(), db::DocumentKind::Invoice, reserved).ok());
  EXPECT_EQ(next(), "INV-2026-0003");
  EXPECT_TRUE(left());
  ASSERT_TRUE(db::settle_reserved_number(conn(), db::DocumentKind::Invoice, reserved, false).ok());
  EXPECT_EQ(next(), "INV-2026-0003");  // the other writing is still under way
  ASSERT_TRUE(db::settle_reserved_number(conn(), db::DocumentKind::Invoice, reserved, false).ok());
  EXPECT_EQ(next(), reserved);
  EXPECT_FALSE(left());
  EXPECT_EQ(count("pending_releases"), 0);

  // Left behind by a crash, then written by a later export.
  ASSERT_TRUE(db::reserve_number(conn(), db::DocumentKind::Invoice, reserved).ok());
  ASSERT_TRUE(db::reserve_number(conn(), db::DocumentKind::Invoice, reserved).ok());
  ASSERT_TRUE(db::settle_reserved_number(conn(), db::DocumentKind::Invoice, reserved, true).ok());
  EXPECT_EQ(rows("SELECT kind, number FROM released_numbers"), std::vector<std::string>{"invoice|" + reserved});
  EXPECT_EQ(count("pending_releases"), 0);
  EXPECT_TRUE(left());
  EXPECT_EQ(next(), "INV-2026-0003");
}

}  // namespace
}  // namespace brevaan::document_tests
