// Invoices, credit notes and quotes through brevaan-invoke: each command
// group's round trip over the real channel, with the answers as the web
// application reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "invoke/runner.h"
#include "records/json.h"

namespace brevaan {
namespace {

using testing::InvokeHome;

// One answer line's value under "ok" or "err"; null when the line is no answer.
json::Value answer(const std::string& line, const char* side = "ok") {
  // Null has several causes here: a line that is not JSON, a missing side, or a side that is
  // itself null. Where ok:null is the expected result, the tests therefore compare the whole line.
  auto v = json::parse(line);
  if (!v) return {};
  const json::Value* part = v->find(side);
  return part ? *part : json::Value{};
}

std::string text(const json::Value& v, const char* key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : std::string("<none>");
}

// Opens one session on its own home directory for a test and prepares a company and a customer.
// The helpers build request text by hand, so the tests cover the JSON reading as well as the
// commands behind it.
class DocumentsInvokeTest : public ::testing::Test {
 protected:
  // The session is constructed from the home, which is why home_ is declared first: members are
  // initialised in declaration order and destroyed in reverse.
  DocumentsInvokeTest() : home_("documents"), s_(home_) {}

  // The steps build on one another: onboarding creates the company, the database is opened again,
  // and the customer needs the company's id. A fatal failure here keeps the test body from running
  // on half a setup.
  void SetUp() override {
    // The path is pasted into JSON without escaping, so it must not contain a quote or a
    // backslash.
    const std::string data = (home_.root() / "administratie").string();
    ASSERT_EQ(ask("initialize_onboarding", "{\"dataPath\":\"" + data + "\",\"company\":{\"name\":\"Eigen\"}}"),
              "{\"id\":0,\"ok\":null}");
    ask("reinitialize_database", "{}");
    // company() is called while this argument is being built, so a get_company round trip
    // completes before create_business is sent. The empty id leaves it to the program to assign
    // one, which is read back below.
    const std::string made = ask("create_business", "{\"business\":{\"id\":\"\",\"company_id\":\"" + company() +
                                                        "\",\"name\":\"Klant\",\"payment_term\":14,\"is_customer\":true,"
                                                        "\"is_supplier\":false,\"is_active\":true,\"created_at\":\"\"}}");
    business_ = text(answer(made), "id");
    // The raw answer is printed on failure, since text() alone would show nothing but the marker.
    ASSERT_NE(business_, "<none>") << made;
  }

  // Sends one request (id 0) and returns its answer line.
  std::string ask(const std::string& cmd, const std::string& args) {
    // args is inserted as JSON text, not as a string. The fixed id 0 suffices because a request is
    // answered before the next one is sent, and it explains the 0 in the expected lines.
    return s_.ask("{\"id\":0,\"cmd\":\"" + cmd + "\",\"args\":" + args + "}");
  }
  std::string company() {
    // Asked once per test and then kept. The fixture is built anew for each test, so an id cannot
    // leak from one database to another.
    if (company_.empty()) company_ = text(answer(ask("get_company", "{}")), "id");
    return company_;
  }
  // An empty id asks for a new invoice, a filled one addresses an existing one. Amounts are whole
  // cents, and total is used for subtotal and total alike with VAT at 0. The two dates differ, so
  // a test can replace one of them by searching for its text.
  std::string invoice_json(const std::string& id, const std::string& total) {
    return "{\"id\":\"" + id + "\",\"company_id\":\"" + company() + "\",\"business_id\":\"" + business_ +
           "\",\"invoice_number\":\"\",\"invoice_date\":\"2026-03-02\",\"due_date\":\"2099-04-01\","
           "\"status\":\"draft\",\"subtotal\":" + total + ",\"vat_total\":0,\"total\":" + total +
           ",\"created_at\":\"\"}";
  }
  // quantity and price go in unquoted, so "1.5" becomes the number 1.5. The total is sent as 0 and
  // the program works it out: 2 times 500 is later read back as 1000.
  static std::string line_json(const std::string& description, const std::string& quantity,
                               const std::string& price) {
    return "{\"description\":\"" + description + "\",\"quantity\":" + quantity + ",\"unit_price\":" + price +
           ",\"vat_rate\":21,\"total\":0}";
  }

  InvokeHome home_;
  InvokeHome::Session s_;
  std::string company_;
  std::string business_;
};

// Follows one invoice from draft to sent, and a second from draft to cancelled, checking at each
// status what may still be changed or deleted.
TEST_F(DocumentsInvokeTest, InvoicesFromCreationToDeletion) {
  const json::Value made = answer(ask("create_invoice_with_lines", "{\"request\":{\"invoice\":" +
                                                                       invoice_json("", "1000") + ",\"lines\":[" +
                                                                       line_json("Uren", "2", "500") + "]}}"));
  const std::string id = text(made, "id");
  // substr accepts a text shorter than four characters, so a failed creation shows as a mismatch
  // with the marker and does not throw.
  EXPECT_EQ(text(made, "invoice_number").substr(0, 4), "INV-");
  EXPECT_EQ(text(made, "status"), "draft");

  const json::Value listed = answer(ask("get_invoices", "{}"));
  ASSERT_TRUE(listed.is_array());
  // Fatal on failure because the element is read next.
  ASSERT_EQ(listed.as_array().size(), 1u);
  EXPECT_EQ(text(listed.as_array()[0], "id"), id);

  // The same id with new amounts and a new line: head and lines are replaced in one request.
  EXPECT_EQ(ask("update_invoice", "{\"invoice\":" + invoice_json(id, "3000") + ",\"lines\":[" +
                                      line_json("Meer uren", "6", "500") + "]}"),
            "{\"id\":0,\"ok\":null}");
  const json::Value lines = answer(ask("get_invoice_lines", "{\"invoiceId\":\"" + id + "\"}"));
  ASSERT_TRUE(lines.is_array());
  // One line, not two: an update replaces the stored lines and does not append to them.
  ASSERT_EQ(lines.as_array().size(), 1u);
  EXPECT_EQ(text(lines.as_array()[0], "description"), "Meer uren");
  EXPECT_EQ(text(lines.as_array()[0], "invoice_id"), id);

  // An empty list is allowed for a draft and leaves the invoice without lines.
  EXPECT_EQ(ask("update_invoice_lines", "{\"invoiceId\":\"" + id + "\",\"lines\":[]}"), "{\"id\":0,\"ok\":null}");
  // The status itself is valid here, so the refusal can concern nothing but the unknown id.
  EXPECT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"nope\",\"status\":\"sent\"}"),
            "{\"id\":0,\"err\":\"Factuur niet gevonden.\"}");
  EXPECT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"" + id + "\",\"status\":\"sent\"}"),
            "{\"id\":0,\"ok\":null}");
  // From sent onwards the invoice can no longer be deleted; the whole line is compared because the
  // wording is shown to the user.
  EXPECT_EQ(ask("delete_invoice", "{\"id\":\"" + id + "\"}"),
            "{\"id\":0,\"err\":\"Alleen concept-facturen kunnen worden verwijderd. Verzonden of betaalde facturen "
            "moeten worden geannuleerd of gecrediteerd.\"}");
  // Once sent it cannot be cancelled (a credit note corrects it), and it stays.
  EXPECT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"" + id + "\",\"status\":\"cancelled\"}"),
            "{\"id\":0,\"err\":\"Een verzonden factuur gaat alleen verder: van verzonden naar verlopen of betaald. "
            "Terug naar concept of annuleren kan niet meer; corrigeer de factuur met een creditnota.\"}");
  // Asked again because the refused cancellation must not have touched the status. Had it been
  // stored, this delete would succeed, as it does for the cancelled draft below.
  EXPECT_EQ(ask("delete_invoice", "{\"id\":\"" + id + "\"}"),
            "{\"id\":0,\"err\":\"Alleen concept-facturen kunnen worden verwijderd. Verzonden of betaalde facturen "
            "moeten worden geannuleerd of gecrediteerd.\"}");
  // A draft cancelled before it was ever sent goes.
  const std::string draft =
      text(answer(ask("create_invoice_with_lines",
                      "{\"request\":{\"invoice\":" + invoice_json("", "1000") + ",\"lines\":[]}}")),
           "id");
  // Cancelling is allowed from draft, unlike from sent a few lines above.
  EXPECT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"" + draft + "\",\"status\":\"cancelled\"}"),
            "{\"id\":0,\"ok\":null}");
  EXPECT_EQ(ask("delete_invoice", "{\"id\":\"" + draft + "\"}"), "{\"id\":0,\"ok\":null}");
  const json::Value left = answer(ask("get_invoices", "{}"));
  ASSERT_TRUE(left.is_array());
  // The sent invoice remains; the cancelled draft is gone from the list.
  ASSERT_EQ(left.as_array().size(), 1u);
  EXPECT_EQ(text(left.as_array()[0], "id"), id);
}

// Covers the ceiling on credit: the notes against one invoice, drafts included, may not add up to
// more than the invoice total, VAT counted in.
TEST_F(DocumentsInvokeTest, CreditNotesAgainstASentInvoice) {
  // The total of 12100 cents is the line of 10000 plus 21% VAT, and it is the € 121,00 in the
  // refusal below.
  const std::string invoice = text(answer(ask("create_invoice_with_lines",
                                              "{\"request\":{\"invoice\":" + invoice_json("", "12100") + ",\"lines\":[" +
                                                  line_json("Werk", "1", "10000") + "]}}")),
                                   "id");
  ask("update_invoice_status", "{\"invoiceId\":\"" + invoice + "\",\"status\":\"sent\"}");
  const std::string request = "{\"request\":{\"original_invoice_id\":\"" + invoice +
                              "\",\"credit_note_date\":\"2026-03-05\",\"notes\":null,\"lines\":[" +
                              line_json("Korting", "1", "1653") + "]}}";
  const json::Value made = answer(ask("create_credit_note_with_lines", request));
  const std::string note = text(made, "id");
  EXPECT_EQ(text(made, "credit_note_number").substr(0, 3), "CN-");
  EXPECT_EQ(text(made, "status"), "draft");
  ASSERT_NE(made.find("total"), nullptr);
  // 21% of 1653 is 347.13, rounded to 347, which makes an even 2000.
  EXPECT_EQ(made.find("total")->as_uint(), 2000u);  // 1653 + 347 VAT

  // One cent too much: 21% of 8348 is 1753.08, rounded to 1753, so the note would be 10101, while
  // 12100 less the 2000 of the first note leaves 10100. The first note is still a draft and counts
  // already.
  EXPECT_EQ(ask("create_credit_note_with_lines", "{\"request\":{\"original_invoice_id\":\"" + invoice +
                                                     "\",\"credit_note_date\":\"2026-03-05\",\"lines\":[" +
                                                     line_json("Alles", "1", "8348") + "]}}"),
            "{\"id\":0,\"err\":\"Je kunt niet meer crediteren dan het factuurbedrag van € 121,00. Al gecrediteerd "
            "(inclusief concepten): € 20,00. Nog te crediteren: € 101,00.\"}");

  const json::Value listed = answer(ask("get_credit_notes", "{}"));
  ASSERT_TRUE(listed.is_array());
  // The refused note left nothing behind, so the list still holds the first one alone.
  EXPECT_EQ(listed.as_array().size(), 1u);
  EXPECT_EQ(ask("update_credit_note", "{\"request\":{\"id\":\"" + note +
                                          "\",\"credit_note_date\":\"2026-03-06\",\"notes\":\"Afspraak\"}}"),
            "{\"id\":0,\"ok\":null}");
  // Replaces the line of 1653 while the note is a draft.
  EXPECT_EQ(ask("update_credit_note_lines",
                "{\"creditNoteId\":\"" + note + "\",\"lines\":[" + line_json("Korting", "2", "500") + "]}"),
            "{\"id\":0,\"ok\":null}");
  const json::Value lines = answer(ask("get_credit_note_lines", "{\"creditNoteId\":\"" + note + "\"}"));
  ASSERT_TRUE(lines.is_array());
  ASSERT_EQ(lines.as_array().size(), 1u);
  // 2 times 500: a line total excludes VAT, unlike the total of the note checked above.
  EXPECT_EQ(lines.as_array()[0].find("total")->as_uint(), 1000u);
  EXPECT_EQ(ask("update_credit_note_status", "{\"creditNoteId\":\"" + note + "\",\"status\":\"sent\"}"),
            "{\"id\":0,\"ok\":null}");
  // Sending closes the road to deletion, as it does for invoices.
  EXPECT_EQ(ask("delete_credit_note", "{\"id\":\"" + note + "\"}"),
            "{\"id\":0,\"err\":\"Alleen concept-creditnota's kunnen worden verwijderd.\"}");
}

// Takes a quote through its statuses up to an invoice. The order matters: concept has to become
// verstuurd before geaccepteerd, and the conversion comes after acceptance.
TEST_F(DocumentsInvokeTest, QuotesFromConceptToInvoice) {
  EXPECT_EQ(ask("update_offerte_defaults", "{\"introText\":\"Beste klant,\",\"outroText\":\"\"}"),
            "{\"id\":0,\"ok\":null}");
  // The outro was sent as an empty text and comes back as null, so an empty default is kept as no
  // default.
  EXPECT_EQ(ask("get_offerte_defaults", "{}"),
            "{\"id\":0,\"ok\":{\"intro_text\":\"Beste klant,\",\"outro_text\":null}}");

  const std::string create = "{\"request\":{\"offerte\":{\"company_id\":\"" + company() + "\",\"business_id\":\"" +
                             business_ + "\",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2099-12-31\"},"
                             "\"lines\":[" + line_json("Ontwerp", "1.5", "1999") + "]}}";
  const json::Value made = answer(ask("create_offerte_with_lines", create));
  const std::string id = text(made, "id");
  EXPECT_EQ(text(made, "offerte_number").substr(0, 4), "OFF-");
  // 1.5 times 1999 is 2998.5, rounded up to 2999; 21% of that is 629.79, rounded to 630; together
  // 3629. Rounding the half down would give 3628.
  EXPECT_EQ(made.find("total")->as_uint(), 3629u);

  const json::Value one = answer(ask("get_offerte", "{\"offerteId\":\"" + id + "\"}"));
  EXPECT_EQ(text(one, "effective_status"), "concept");
  // Sends the record back just as it was read, as an editor would. Fields that belong to reading,
  // such as effective_status, have to be accepted on the way in.
  std::string offerte_text = json::to_string(one);
  EXPECT_EQ(ask("update_offerte", "{\"request\":{\"offerte\":" + offerte_text + ",\"lines\":[" +
                                      line_json("Ontwerp", "2", "1999") + "]}}"),
            "{\"id\":0,\"ok\":null}");
  const json::Value lines = answer(ask("get_offerte_lines", "{\"offerteId\":\"" + id + "\"}"));
  ASSERT_TRUE(lines.is_array());
  // 2 times 1999. The new line took the place of the old one, and its total was worked out again
  // from the 0 that was sent.
  EXPECT_EQ(lines.as_array()[0].find("total")->as_uint(), 3998u);

  // The copy starts as a concept of its own. It is archived, restored and deleted here, so that
  // the counts further down concern the original alone.
  const json::Value copy = answer(ask("duplicate_offerte", "{\"offerteId\":\"" + id + "\"}"));
  EXPECT_EQ(text(copy, "status"), "concept");
  EXPECT_EQ(ask("archive_offerte", "{\"offerteId\":\"" + text(copy, "id") + "\"}"), "{\"id\":0,\"ok\":null}");
  EXPECT_EQ(ask("unarchive_offerte", "{\"offerteId\":\"" + text(copy, "id") + "\"}"), "{\"id\":0,\"ok\":null}");
  EXPECT_EQ(ask("delete_offerte", "{\"offerteId\":\"" + text(copy, "id") + "\"}"), "{\"id\":0,\"ok\":null}");

  // A refused jump must leave the quote in concept, otherwise the next step to verstuurd would not
  // be allowed.
  EXPECT_EQ(ask("update_offerte_status", "{\"offerteId\":\"" + id + "\",\"newStatus\":\"geaccepteerd\"}"),
            "{\"id\":0,\"err\":\"Statusovergang van 'concept' naar 'geaccepteerd' is niet toegestaan.\"}");
  EXPECT_EQ(ask("update_offerte_status", "{\"offerteId\":\"" + id + "\",\"newStatus\":\"verstuurd\"}"),
            "{\"id\":0,\"ok\":null}");
  const json::Value stats = answer(ask("get_offerte_dashboard_stats", "{}"));
  // The quote just sent is the one open quote; the deleted copy no longer counts.
  EXPECT_EQ(stats.find("open_offertes_count")->as_uint(), 1u);
  EXPECT_EQ(ask("update_offerte_status", "{\"offerteId\":\"" + id + "\",\"newStatus\":\"geaccepteerd\"}"),
            "{\"id\":0,\"ok\":null}");

  // 31-12-2026 is a real day in the wrong notation. The refusal must come before anything is
  // converted, since the same quote is converted successfully right after.
  EXPECT_EQ(ask("convert_offerte_to_invoice", "{\"offerteId\":\"" + id + "\",\"dueDate\":\"31-12-2026\"}"),
            "{\"id\":0,\"err\":\"De vervaldatum moet een bestaande datum zijn (JJJJ-MM-DD).\"}");
  // A null due date is accepted, so the caller may leave the choice of date to the program.
  const json::Value invoice = answer(ask("convert_offerte_to_invoice", "{\"offerteId\":\"" + id + "\",\"dueDate\":null}"));
  EXPECT_EQ(text(invoice, "status"), "draft");
  // The updated lines count: 3998 plus 21%, which is 839.58 rounded to 840, makes 4838.
  EXPECT_EQ(invoice.find("total")->as_uint(), 4838u);
  // A quote converts once. Here dueDate is left out altogether, which is accepted as well, since
  // the refusal is about the earlier conversion.
  EXPECT_EQ(ask("convert_offerte_to_invoice", "{\"offerteId\":\"" + id + "\"}"),
            "{\"id\":0,\"err\":\"Deze offerte is al omgezet naar een factuur.\"}");
  // The link can be followed back from the invoice to the quote it came from.
  const json::Value from = answer(ask("get_offerte_for_invoice", "{\"invoiceId\":\"" + text(invoice, "id") + "\"}"));
  EXPECT_EQ(text(from, "offerte_id"), id);
  // An invoice without a quote is no error: the answer is a successful null.
  EXPECT_EQ(ask("get_offerte_for_invoice", "{\"invoiceId\":\"none\"}"), "{\"id\":0,\"ok\":null}");
  const json::Value all = answer(ask("get_offertes", "{}"));
  ASSERT_TRUE(all.is_array());
  // The converted quote stays in the list; the deleted copy does not.
  EXPECT_EQ(all.as_array().size(), 1u);
}

// Under the KOR a draft or a quote that still charges VAT (made before the
// switch) leaves the program by no road: not sent, marked paid, exported,
// mailed or converted, each refused in Dutch naming the line and the KOR, as
// get_issue_refusal tells the editor beforehand. At 0 % it leaves; an
// invoice sent before the switch stays exportable as it was.
TEST_F(DocumentsInvokeTest, UnderTheKorNothingThatChargesVatIsIssued) {
  // One line of 10000 cents with a chosen VAT rate, so tests can mix lines that charge VAT with
  // lines that do not.
  auto line_at = [](const std::string& description, const std::string& rate) {
    return "{\"description\":\"" + description + "\",\"quantity\":1,\"unit_price\":10000,\"vat_rate\":" + rate +
           ",\"total\":0}";
  };
  // Creates a document and returns its id. A failed creation is recorded with the full answer
  // line, and the marker is returned in place of an id.
  auto created = [&](const std::string& cmd, const std::string& request) {
    const std::string line = ask(cmd, request);
    const std::string id = text(answer(line), "id");
    EXPECT_NE(id, "<none>") << line;
    return id;
  };
  const std::string invoice_request = "{\"request\":{\"invoice\":" + invoice_json("", "0") + ",\"lines\":[" +
                                      line_at("Advies", "0") + "," + line_at("Werk", "21") + "]}}";
  const std::string draft = created("create_invoice_with_lines", invoice_request);
  // The same content as the draft but sent while VAT was still allowed, so the two differ in
  // status alone.
  const std::string sent_before = created("create_invoice_with_lines", invoice_request);
  ASSERT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"" + sent_before + "\",\"status\":\"sent\"}"),
            "{\"id\":0,\"ok\":null}");
  const std::string quote = created(
      "create_offerte_with_lines", "{\"request\":{\"offerte\":{\"company_id\":\"" + company() + "\",\"business_id\":\"" +
                                       business_ + "\",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2099-12-31\"},"
                                       "\"lines\":[" + line_at("Ontwerp", "9") + "]}}");
  const std::string accepted = created(
      "create_offerte_with_lines", "{\"request\":{\"offerte\":{\"company_id\":\"" + company() + "\",\"business_id\":\"" +
                                       business_ + "\",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2099-12-31\"},"
                                       "\"lines\":[" + line_at("Ontwerp", "9") + "]}}");
  // Two steps, because a concept cannot be accepted directly.
  for (const char* to : {"verstuurd", "geaccepteerd"}) {
    ASSERT_EQ(ask("update_offerte_status", "{\"offerteId\":\"" + accepted + "\",\"newStatus\":\"" + to + "\"}"),
              "{\"id\":0,\"ok\":null}");
  }

  std::string company_text = json::to_string(answer(ask("get_company", "{}")));
  // The company is changed as text in the full record, because update_company takes the whole
  // company and the other fields should go back unchanged.
  const size_t kor = company_text.find("\"is_kor\":false");
  ASSERT_NE(kor, std::string::npos) << company_text;
  // 14 is the length of the searched text, "is_kor":false with its quotes.
  company_text.replace(kor, 14, "\"is_kor\":true");
  // From here on the stored documents are judged under the KOR. The sent invoice and the accepted
  // quote had to reach their status earlier, since sending them now would be refused.
  ASSERT_EQ(ask("update_company", "{\"company\":" + company_text + "}"), "{\"id\":0,\"ok\":null}");

  // Line numbers count from 1, and the description and rate come from the offending line. The
  // sentence for a quote below differs in the document word and in ending on converted instead of
  // mailed.
  const std::string invoice_refusal =
      "Regel 2 (\u201EWerk\u201C) rekent 21% btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): deze "
      "factuur kan zo niet worden verzonden, geëxporteerd of gemaild. Zet de regel op 0% btw.";
  const std::string quote_refusal =
      "Regel 1 (\u201EOntwerp\u201C) rekent 9% btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): deze "
      "offerte kan zo niet worden verzonden, geëxporteerd of omgezet. Zet de regel op 0% btw.";
  // Nothing creates this file beforehand, so its existence after the loop would show that an
  // export wrote before it refused.
  const std::string pdf = (home_.root() / "uit.pdf").string();
  // An empty refusal marks the get_issue_refusal rows: that command succeeds and gives the
  // sentence as its result, so its text is read from ok and not from err.
  struct Road {
    const char* cmd;
    std::string args;
    std::string refusal;
  } roads[] = {
      {"get_issue_refusal", "{\"invoiceId\":\"" + draft + "\"}", ""},
      {"update_invoice_status", "{\"invoiceId\":\"" + draft + "\",\"status\":\"sent\"}", invoice_refusal},
      {"update_invoice_status", "{\"invoiceId\":\"" + draft + "\",\"status\":\"paid\"}", invoice_refusal},
      {"export_invoice_pdf", "{\"invoiceId\":\"" + draft + "\",\"path\":\"" + pdf + "\"}", invoice_refusal},
      {"open_invoice_in_mail", "{\"invoiceId\":\"" + draft + "\"}", invoice_refusal},
      {"get_issue_refusal", "{\"offerteId\":\"" + quote + "\"}", ""},
      {"update_offerte_status", "{\"offerteId\":\"" + quote + "\",\"newStatus\":\"verstuurd\"}", quote_refusal},
      {"export_offerte_pdf", "{\"offerteId\":\"" + quote + "\",\"path\":\"" + pdf + "\"}", quote_refusal},
  };
  for (const Road& r : roads) {
    const std::string line = ask(r.cmd, r.args);
    if (r.refusal.empty()) {
      const json::Value said = answer(line);
      // Fatal on failure, because as_string is called next on a value that would be null if
      // nothing were refused.
      ASSERT_TRUE(said.is_string()) << r.cmd << ": " << line;
      // The document kind is read from the argument name: offerteId expects the sentence for
      // quotes, otherwise the one for invoices applies.
      EXPECT_EQ(said.as_string(), std::string(r.cmd) == std::string("get_issue_refusal") &&
                                          r.args.find("offerteId") != std::string::npos
                                      ? quote_refusal
                                      : invoice_refusal);
      // These rows have no err side, so the check below must be skipped for them.
      continue;
    }
    const json::Value err = answer(line, "err");
    ASSERT_TRUE(err.is_string()) << r.cmd << ": " << line;
    // The full sentence is compared, so the commands and the question asked beforehand have to
    // agree word for word.
    EXPECT_EQ(err.as_string(), r.refusal) << r.cmd;
  }
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // The attempts to send and to mark as paid must have stopped before writing: the draft is still
  // a draft, and the quote below is still a concept.
  EXPECT_EQ(text(answer(ask("get_invoices", "{\"invoiceId\":\"" + draft + "\"}")).as_array().at(0), "status"), "draft");
  EXPECT_EQ(text(answer(ask("get_offerte", "{\"offerteId\":\"" + quote + "\"}")), "status"), "concept");
  // The accepted quote, sent before the switch, is not converted either (its own refusal), as
  // its editor is told beforehand.
  EXPECT_EQ(json::to_string(answer(ask("get_issue_refusal", "{\"offerteId\":\"" + accepted + "\"}"))),
            json::to_string(json::Value(quote_refusal)));
  // Acceptance would otherwise permit the conversion, as in the quote test, so the KOR is what
  // stops it. Just the name of the scheme is looked for, since this refusal has its own wording.
  EXPECT_NE(ask("convert_offerte_to_invoice", "{\"offerteId\":\"" + accepted + "\"}").find("kleineondernemersregeling"),
            std::string::npos);

  // Sent before the switch: history, its PDF as it was.
  EXPECT_EQ(ask("get_issue_refusal", "{\"invoiceId\":\"" + sent_before + "\"}"), "{\"id\":0,\"ok\":null}");
  // At 0 % the draft leaves.
  ASSERT_EQ(ask("update_invoice_lines", "{\"invoiceId\":\"" + draft + "\",\"lines\":[" + line_at("Advies", "0") + "," +
                                            line_at("Werk", "0") + "]}"),
            "{\"id\":0,\"ok\":null}");
  // Null means that nothing stands in the way, and the send that follows has to agree with it.
  EXPECT_EQ(ask("get_issue_refusal", "{\"invoiceId\":\"" + draft + "\"}"), "{\"id\":0,\"ok\":null}");
  EXPECT_EQ(ask("update_invoice_status", "{\"invoiceId\":\"" + draft + "\",\"status\":\"sent\"}"), "{\"id\":0,\"ok\":null}");
  // With neither an invoice nor a quote named there is nothing to judge, and that is an error
  // rather than a null.
  EXPECT_EQ(ask("get_issue_refusal", "{}"), "{\"id\":0,\"err\":\"Geef een factuur of een offerte op.\"}");
}

// Dates that are no real day, per document kind, on create and on update:
// each refused with its own Dutch text, nothing stored or changed.
TEST_F(DocumentsInvokeTest, ImpossibleDatesAreRefusedOnCreateAndUpdate) {
  // Different ways to be wrong: a day beyond the month, 29 February in 2025, which is no leap
  // year, an empty text, missing zeros, no date at all, day first, and a valid date with a time
  // attached.
  const std::vector<std::string> bad = {"2025-02-31", "2025-02-29", "", "2025-2-3", "garbage", "31-02-2025",
                                        "2025-03-01T10:00"};
  // A draft for the update rows, which need an existing invoice so that the date is the sole thing
  // wrong.
  const std::string invoice = text(answer(ask("create_invoice_with_lines",
                                              "{\"request\":{\"invoice\":" + invoice_json("", "1000") + ",\"lines\":[]}}")),
                                   "id");
  // The invoice to credit. Its 1000 leaves room for two notes of 121 (100 plus 21% VAT): the one
  // made below and the one from the valid date in the credit note row.
  const std::string sent = text(answer(ask("create_invoice_with_lines",
                                           "{\"request\":{\"invoice\":" + invoice_json("", "1000") + ",\"lines\":[" +
                                               line_json("Werk", "1", "1000") + "]}}")),
                                "id");
  ask("update_invoice_status", "{\"invoiceId\":\"" + sent + "\",\"status\":\"sent\"}");
  const std::string note = text(answer(ask("create_credit_note_with_lines",
                                           "{\"request\":{\"original_invoice_id\":\"" + sent +
                                               "\",\"credit_note_date\":\"2026-03-05\",\"lines\":[" +
                                               line_json("Korting", "1", "100") + "]}}")),
                                "id");
  // The fields a quote needs apart from its dates, without braces, so a row can append its own
  // pair of dates.
  const std::string offerte_input = "\"company_id\":\"" + company() + "\",\"business_id\":\"" + business_ + "\"";
  // The whole answer is kept, not just the id, because update_offerte takes the complete record.
  const json::Value quote = answer(ask("create_offerte_with_lines",
                                       "{\"request\":{\"offerte\":{" + offerte_input +
                                           ",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2026-04-01\"},\"lines\":[" +
                                           line_json("Ontwerp", "1", "100") + "]}}"));
  // An empty id creates an expense, a filled one addresses an existing one; the date is the part
  // that varies.
  auto expense_json = [&](const std::string& id, const std::string& date) {
    return "{\"id\":\"" + id + "\",\"company_id\":\"" + company() + "\",\"date\":\"" + date +
           "\",\"description\":\"Papier\",\"amount\":100,\"vat_amount\":21,\"category\":\"other\","
           "\"payment_method\":\"card\",\"created_at\":\"\"}";
  };
  const std::string expense =
      text(answer(ask("create_expense_with_lines", "{\"request\":{\"expense\":" + expense_json("", "2026-03-02") +
                                                       ",\"lines\":[]}}")),
           "id");
  // Without these ids the update rows would fail on an unknown document and say nothing about
  // dates.
  ASSERT_NE(expense, "<none>");
  ASSERT_NE(note, "<none>");

  // A row is a command with one date left open. args fills it in, so the same row can run with the
  // bad dates and once with a good one.
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> args;
    const char* cmd;
    const char* refusal;
  };
  // Works on its own copy and replaces the first occurrence. If the searched text is absent, find
  // gives npos and replace throws out_of_range, so a changed template cannot pass unnoticed with
  // its date intact.
  auto with = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Create and update are separate rows because each command has to refuse on its own. A refusal
  // names the field at fault, so a row also shows that the right date was examined.
  const std::vector<Case> cases = {
      {"invoice date, create",
       [&](const std::string& d) {
         // 2026-03-02 occurs once in the invoice text, as the invoice date; the due date stays
         // valid.
         return "{\"request\":{\"invoice\":" + with(invoice_json("", "1000"), "2026-03-02", d) + ",\"lines\":[]}}";
       },
       "create_invoice_with_lines", "De factuurdatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"due date, create",
       [&](const std::string& d) {
         // Here the due date 2099-04-01 is replaced and the invoice date stays valid.
         return "{\"request\":{\"invoice\":" + with(invoice_json("", "1000"), "2099-04-01", d) + ",\"lines\":[]}}";
       },
       "create_invoice_with_lines", "De vervaldatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"invoice date, update",
       [&](const std::string& d) { return "{\"invoice\":" + with(invoice_json(invoice, "1000"), "2026-03-02", d) + "}"; },
       "update_invoice", "De factuurdatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"due date, update",
       [&](const std::string& d) { return "{\"invoice\":" + with(invoice_json(invoice, "1000"), "2099-04-01", d) + "}"; },
       "update_invoice", "De vervaldatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"credit note date, create",
       [&](const std::string& d) {
         return "{\"request\":{\"original_invoice_id\":\"" + sent + "\",\"credit_note_date\":\"" + d +
                "\",\"lines\":[" + line_json("Korting", "1", "100") + "]}}";
       },
       "create_credit_note_with_lines", "De creditnotadatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"credit note date, update",
       [&](const std::string& d) {
         return "{\"request\":{\"id\":\"" + note + "\",\"credit_note_date\":\"" + d + "\"}}";
       },
       "update_credit_note", "De creditnotadatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"quote date, create",
       [&](const std::string& d) {
         return "{\"request\":{\"offerte\":{" + offerte_input + ",\"offerte_date\":\"" + d +
                "\",\"valid_until\":\"2026-04-01\"},\"lines\":[" + line_json("Ontwerp", "1", "100") + "]}}";
       },
       "create_offerte_with_lines", "De offertedatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"valid until, create",
       [&](const std::string& d) {
         return "{\"request\":{\"offerte\":{" + offerte_input + ",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"" +
                d + "\"},\"lines\":[" + line_json("Ontwerp", "1", "100") + "]}}";
       },
       "create_offerte_with_lines", "De datum 'Geldig tot' moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"quote date, update",
       [&](const std::string& d) {
         // The key is part of the searched text, because the record holds more than one date. This
         // relies on to_string writing no space after the colon.
         return "{\"request\":{\"offerte\":" + with(json::to_string(quote), "\"offerte_date\":\"2026-03-01\"",
                                                        "\"offerte_date\":\"" + d + "\"") +
                ",\"lines\":[" + line_json("Ontwerp", "1", "100") + "]}}";
       },
       "update_offerte", "De offertedatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"valid until, update",
       [&](const std::string& d) {
         return "{\"request\":{\"offerte\":" + with(json::to_string(quote), "\"valid_until\":\"2026-04-01\"",
                                                        "\"valid_until\":\"" + d + "\"") +
                ",\"lines\":[" + line_json("Ontwerp", "1", "100") + "]}}";
       },
       "update_offerte", "De datum 'Geldig tot' moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"expense date, create",
       [&](const std::string& d) { return "{\"request\":{\"expense\":" + expense_json("", d) + ",\"lines\":[]}}"; },
       "create_expense_with_lines", "De uitgavedatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
      {"expense date, update", [&](const std::string& d) { return "{\"expense\":" + expense_json(expense, d) + "}"; },
       "update_expense", "De uitgavedatum moet een bestaande datum zijn (JJJJ-MM-DD)."},
  };
  // Joins the four lists into one text. Comparing it before and after covers stored rows and
  // changed fields alike, in the other document kinds too.
  auto snapshot = [&] {
    return ask("get_invoices", "{}") + ask("get_credit_notes", "{}") + ask("get_offertes", "{}") +
           ask("get_expenses", "{}");
  };
  for (const Case& k : cases) {
    // Taken anew for each row, because the valid call that ends a row does change the data.
    const std::string before = snapshot();
    for (const std::string& date : bad) {
      SCOPED_TRACE(std::string(k.what) + " '" + date + "'");
      // A call that wrongly succeeds has no err side and gives null, which differs from the
      // sentence.
      EXPECT_EQ(answer(ask(k.cmd, k.args(date)), "err"), json::Value(k.refusal));
    }
    // Compared after the whole series of bad dates: none of them may have left a trace.
    EXPECT_EQ(snapshot(), before) << k.what;
    // The same call with a real day goes through.
    const std::string good = ask(k.cmd, k.args("2026-03-31"));
    EXPECT_NE(good.find("\"ok\":"), std::string::npos) << k.what << ": " << good;
  }
}

// Unknown identifiers and references, per command: a Dutch sentence that
// says what is wrong, never the database's own English text.
TEST_F(DocumentsInvokeTest, UnknownIdsAndReferencesAreRefusedInDutch) {
  // A real draft, for the rows where the invoice is known and another value is wrong.
  const std::string invoice = text(answer(ask("create_invoice_with_lines",
                                              "{\"request\":{\"invoice\":" + invoice_json("", "1000") + ",\"lines\":[]}}")),
                                   "id");
  // Replaces the first occurrence in a copy, and throws if the text is not there. A row can thus
  // spoil one reference and keep the rest of the request valid.
  auto with = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The id is unknown for the update row. The create rows use the same text and are refused for
  // the payment method or the business instead.
  const std::string expense = "{\"id\":\"nope\",\"company_id\":\"" + company() +
                              "\",\"date\":\"2026-03-02\",\"description\":\"Papier\",\"amount\":100,\"vat_amount\":21,"
                              "\"category\":\"other\",\"payment_method\":\"card\",\"created_at\":\"\"}";
  // Has no contact; a row adds one by putting contact_id in front of valid_until.
  const std::string offerte = "{\"company_id\":\"" + company() + "\",\"business_id\":\"" + business_ +
                              "\",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2026-04-01\"}";
  const std::string one_line = "[" + line_json("Regel", "1", "100") + "]";
  // A row holds one wrong value, so its refusal can be traced to that value. Status and payment
  // words are checked as well: invoices take paid and sent, and the Dutch betaald and verzonden
  // are unknown.
  struct Case {
    const char* cmd;
    std::string args;
    const char* refusal;
  } cases[] = {
      {"update_invoice", "{\"invoice\":" + invoice_json("nope", "1") + "}", "Factuur niet gevonden."},
      {"update_invoice_lines", "{\"invoiceId\":\"nope\",\"lines\":[]}", "Factuur niet gevonden."},
      {"update_invoice_status", "{\"invoiceId\":\"" + invoice + "\",\"status\":\"betaald\"}",
       "Onbekende status: betaald."},
      {"create_invoice_with_lines",
       "{\"request\":{\"invoice\":" + with(invoice_json("", "1"), business_, "nope") + ",\"lines\":[]}}",
       "Onbekende relatie."},
      {"create_invoice_with_lines",
       "{\"request\":{\"invoice\":" + with(invoice_json("", "1"), company(), "nope") + ",\"lines\":[]}}",
       "Onbekend bedrijf."},
      {"create_invoice_with_lines",
       "{\"request\":{\"invoice\":" + with(invoice_json("", "1"), "\"draft\"", "\"verzonden\"") + ",\"lines\":[]}}",
       "Onbekende status: verzonden."},
      {"update_invoice", "{\"invoice\":" + with(invoice_json(invoice, "1"), business_, "nope") + "}",
       "Onbekende relatie."},
      {"delete_invoice", "{\"id\":\"nope\"}", "Factuur niet gevonden."},
      {"update_credit_note_status", "{\"creditNoteId\":\"nope\",\"status\":\"sent\"}", "Creditnota niet gevonden."},
      {"update_credit_note_lines", "{\"creditNoteId\":\"nope\",\"lines\":" + one_line + "}",
       "Creditnota niet gevonden."},
      {"create_credit_note_with_lines",
       "{\"request\":{\"original_invoice_id\":\"nope\",\"credit_note_date\":\"2026-03-05\",\"lines\":" + one_line +
           "}}",
       "Oorspronkelijke factuur niet gevonden."},
      {"get_offerte", "{\"offerteId\":\"nope\"}", "Offerte niet gevonden."},
      {"create_offerte_with_lines",
       "{\"request\":{\"offerte\":" + with(offerte, business_, "nope") + ",\"lines\":" + one_line + "}}",
       "Onbekende relatie."},
      {"create_offerte_with_lines",
       "{\"request\":{\"offerte\":" + with(offerte, "\"valid_until\"", "\"contact_id\":\"nope\",\"valid_until\"") +
           ",\"lines\":" + one_line + "}}",
       "Onbekende contactpersoon."},
      {"update_expense", "{\"expense\":" + expense + "}", "Uitgave niet gevonden."},
      {"update_expense_lines", "{\"expenseId\":\"nope\",\"lines\":[]}", "Uitgave niet gevonden."},
      {"create_expense_with_lines",
       "{\"request\":{\"expense\":" + with(expense, "\"card\"", "\"crypto\"") + ",\"lines\":[]}}",
       "Onbekende betaalwijze: crypto."},
      {"create_expense_with_lines",
       "{\"request\":{\"expense\":" + with(expense, "\"description\"", "\"business_id\":\"nope\",\"description\"") +
           ",\"lines\":[]}}",
       "Onbekende relatie."},
      {"export_invoice_pdf", "{\"invoiceId\":\"nope\",\"path\":\"" + (home_.root() / "x.pdf").string() + "\"}",
       "Factuur niet gevonden."},
      {"export_credit_note_pdf",
       "{\"creditNoteId\":\"nope\",\"path\":\"" + (home_.root() / "x.pdf").string() + "\"}",
       "Creditnota niet gevonden."},
      {"export_offerte_pdf", "{\"offerteId\":\"nope\",\"path\":\"" + (home_.root() / "x.pdf").string() + "\"}",
       "Offerte niet gevonden."},
      {"open_invoice_in_mail", "{\"invoiceId\":\"nope\"}", "Factuur niet gevonden."},
      {"open_credit_note_in_mail", "{\"creditNoteId\":\"nope\"}", "Creditnota niet gevonden."},
  };
  for (const Case& k : cases) {
    // The arguments are part of the trace because several commands occur in more than one row.
    SCOPED_TRACE(std::string(k.cmd) + " " + k.args);
    // Reading the err side covers both failures: a call that succeeds gives null, and a raw
    // database message gives a different text.
    EXPECT_EQ(answer(ask(k.cmd, k.args), "err"), json::Value(k.refusal));
  }
}

// Work a command hands to the main thread (the mail program, the PDF
// viewer) runs while the runner waits for the next request: the answer
// comes without more input and without the end of input.
TEST_F(DocumentsInvokeTest, AnOpenSessionAnswersTheMailCommandWithoutMoreInput) {
  const std::string invoice = text(answer(ask("create_invoice_with_lines",
                                              "{\"request\":{\"invoice\":" + invoice_json("", "1000") + ",\"lines\":[" +
                                                  line_json("Uren", "2", "500") + "]}}")),
                                   "id");
  // send does not wait for an answer, unlike ask. The input stays open and nothing more is written
  // to it, so the runner has to carry out the work for the main thread by itself.
  ASSERT_TRUE(s_.send("{\"id\":7,\"cmd\":\"open_invoice_in_mail\",\"args\":{\"invoiceId\":\"" + invoice + "\"}}"));
  // The id 7 comes back from the request, which ties this line to the mail command and not to an
  // earlier request with id 0. A limit is given so that a runner that keeps waiting for input
  // fails the test.
  EXPECT_EQ(s_.next_line(60000), "{\"id\":7,\"ok\":null}");
}

}  // namespace
}  // namespace brevaan
