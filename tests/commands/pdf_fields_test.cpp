// Every company, relation, contact and document field filled with a value of
// its own, exported through the three commands in every layout: each value
// the PDF prints stands beside its own label (read from pdftotext -layout,
// where a label and the value after it share a line), and the values no
// layout prints (the relation's KvK number, its e-mail and phone) appear
// nowhere. A read that swaps two columns of the same kind prints a value
// under the wrong label and fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands_support.h"
#include "support/tools.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;

std::string layout_text(const fs::path& pdf) {
  return run_tool("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

// The words that follow `label` on the same line, wherever it stands.
std::vector<std::string> values_after(const std::string& text, const std::string& label) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1)) {
      if (at > 0 && line[at - 1] != ' ') continue;  // "E-mail:" is not "BTW:" in "xBTW:"
      std::istringstream rest(line.substr(at + label.size()));
      std::string word;
      rest >> word;
      out.push_back(word);
    }
  }
  return out;
}

class PdfFieldsTest : public CommandsDbTest {
 protected:
  void SetUp() override {
    CommandsDbTest::SetUp();
    exec(R"(
      UPDATE companies SET name = 'CoNaam', address = 'CoAdres', phone = 'CoTel-1', email = 'co@mail.nl',
        kvk_number = 'CoKvK-2', vat_number = 'CoBTW-3', iban = 'CoIBAN-4', bic = 'CoBIC-5';
      INSERT INTO businesses (id, company_id, name, address, vat_number, kvk_number, email, phone, website,
                              payment_term)
        VALUES ('b1', '00000000-0000-0000-0000-000000000001', 'ReNaam', 'ReAdres', 'ReBTW-6', 'ReKvK-7',
                're@mail.nl', 'ReTel-8', 're.example', 21);
      INSERT INTO business_contacts (id, business_id, first_name, middle_name, last_name)
        VALUES ('p1', 'b1', 'Voor', 'Tussen', 'Achter');
      INSERT INTO invoices (id, company_id, business_id, contact_id, invoice_number, invoice_date, due_date,
                            status, subtotal, vat_total, total, notes)
        VALUES ('i1', '00000000-0000-0000-0000-000000000001', 'b1', 'p1', 'FNr-9', '2026-03-15', '2026-04-05',
                'sent', 10000, 2100, 12100, 'FNotitie');
      INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('l1', 'i1', 'FRegel', 1, 10000, 21, 10000);
      INSERT INTO credit_notes (id, company_id, business_id, contact_id, original_invoice_id, credit_note_number,
                                credit_note_date, subtotal, vat_total, total, notes)
        VALUES ('cn1', '00000000-0000-0000-0000-000000000001', 'b1', 'p1', 'i1', 'CNr-10', '2026-04-01',
                -10000, -2100, -12100, 'CNotitie');
      INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('cl1', 'cn1', 'CRegel', -1, 10000, 21, -10000);
      INSERT INTO offertes (id, company_id, business_id, contact_id, offerte_number, offerte_date, valid_until,
                            subtotal, vat_total, total, subject, intro_text, outro_text, notes)
        VALUES ('o1', '00000000-0000-0000-0000-000000000001', 'b1', 'p1', 'ONr-11', '2026-02-01', '2026-03-01',
                10000, 2100, 12100, 'OOnderwerp', 'OIntro', 'OSlot', 'ONotitie');
      INSERT INTO offerte_lines (id, offerte_id, description, quantity, unit_price, vat_rate, total)
        VALUES ('ol1', 'o1', 'ORegel', 1, 10000, 21, 10000);
    )");
  }

  std::string exported(const std::string& command, const std::string& key, const std::string& id,
                       const std::string& layout) {
    exec("UPDATE companies SET invoice_template = '" + layout + "'");
    const fs::path pdf = root() / (id + "-" + layout + ".pdf");
    CallAnswer a = call(command, "{\"" + key + "\": \"" + id + "\", \"path\": \"" + pdf.string() + "\"}");
    EXPECT_TRUE(a.ok) << command << " " << layout << ": " << a.json;
    return a.ok ? layout_text(pdf) : std::string();
  }
};

TEST_F(PdfFieldsTest, EveryValueBesideItsOwnLabelInEveryLayoutAndKind) {
  // label -> the values it may stand before (the company's and the relation's
  // both carry "BTW:"); every value printed must be one of its label's.
  struct Label {
    const char* label;
    std::vector<std::string> values;
  };
  const std::vector<Label> labels = {
      {"BTW:", {"CoBTW-3", "ReBTW-6"}}, {"BTW nr.:", {"CoBTW-3"}}, {"KvK:", {"CoKvK-2"}},
      {"Tel:", {"CoTel-1"}},            {"E-mail:", {"co@mail.nl"}}, {"IBAN:", {"CoIBAN-4"}},
      {"BIC:", {"CoBIC-5"}},            {"t.a.v.", {"Voor"}},       {"Kenmerk:", {"FNr-9", "CNr-10"}},
      {"Nr.", {"FNr-9", "CNr-10", "ONr-11"}}, {"Betreft:", {"OOnderwerp"}},
  };
  struct Kind {
    const char* command;
    const char* key;
    const char* id;
    std::vector<std::string> shown;  // printed somewhere in every layout
  } kinds[] = {
      {"export_invoice_pdf", "invoiceId", "i1", {"FNr-9", "FRegel", "15-03-2026"}},
      {"export_credit_note_pdf", "creditNoteId", "cn1", {"CNr-10", "CRegel", "01-04-2026", "FNr-9"}},
      {"export_offerte_pdf", "offerteId", "o1", {"ONr-11", "ORegel", "01-02-2026", "01-03-2026", "OIntro", "OSlot",
                                                  "ONotitie"}},
  };
  const std::vector<std::string> everywhere = {"ReNaam", "ReAdres", "ReBTW-6", "Voor Tussen Achter"};
  const std::vector<std::string> nowhere = {"ReKvK-7", "re@mail.nl", "ReTel-8", "re.example"};
  for (const char* layout : {"modern", "footer", "bold", "classic", "studio", "minimal"}) {
    for (const Kind& k : kinds) {
      const std::string where = std::string(layout) + " " + k.id;
      const std::string text = exported(k.command, k.key, k.id, layout);
      ASSERT_FALSE(text.empty()) << where;
      for (const auto& v : k.shown) EXPECT_NE(text.find(v), std::string::npos) << where << ": " << v;
      for (const auto& v : everywhere) EXPECT_NE(text.find(v), std::string::npos) << where << ": " << v;
      for (const auto& v : nowhere) EXPECT_EQ(text.find(v), std::string::npos) << where << ": " << v;
      // The company's own values, under their labels where the layout
      // prints labels, at least once.
      for (const char* v : {"CoKvK-2", "CoBTW-3"})
        EXPECT_NE(text.find(v), std::string::npos) << where << ": " << v;
      int labelled = 0;
      for (const Label& l : labels) {
        for (const std::string& value : values_after(text, l.label)) {
          ++labelled;
          EXPECT_NE(std::find(l.values.begin(), l.values.end(), value), l.values.end())
              << where << ": " << l.label << " " << value;
        }
      }
      EXPECT_GE(labelled, 3) << where;
      // The relation's VAT number is labelled, wherever it stands.
      bool relation_vat = false;
      for (const std::string& value : values_after(text, "BTW:")) relation_vat |= value == "ReBTW-6";
      EXPECT_TRUE(relation_vat) << where;
    }
  }
}

}  // namespace
}  // namespace brevaan::testing
