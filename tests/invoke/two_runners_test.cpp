// Two brevaan-invoke runners on one administration, as two windows or a
// script beside the program would be: the credit limit holds, every number
// is given once and without a gap, also when a runner is killed mid-create;
// and an open session answers work that ends on the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "invoke/runner.h"
#include "records/json.h"

namespace brevaan {
namespace {

using testing::InvokeHome;

json::Value parsed(const std::string& line) {
  auto v = json::parse(line);
  return v ? *v : json::Value{};
}

const json::Value* ok_of(const json::Value& answer) { return answer.find("ok"); }

std::string text(const json::Value& v, const char* key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : std::string("<none>");
}

// `key` of an answer line's result, "<none>" when it is no success.
std::string ok_text(const std::string& line, const char* key) {
  const json::Value answer = parsed(line);
  const json::Value* ok = answer.find("ok");
  return ok ? text(*ok, key) : std::string("<none>");
}

std::string request(const std::string& cmd, const std::string& args, int id = 0) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}";
}

std::string line_json(const std::string& quantity, const std::string& price, const std::string& vat = "0") {
  return "{\"description\":\"Regel\",\"quantity\":" + quantity + ",\"unit_price\":" + price +
         ",\"vat_rate\":" + vat + ",\"total\":0}";
}

// `n` lines of one cent each.
std::string many_lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + line_json("1", "1");
  return out;
}

// The sequence number at the end of "INV-2026-0007" (7), or -1.
long sequence_of(const std::string& number) {
  const size_t dash = number.rfind('-');
  if (dash == std::string::npos) return -1;
  try {
    return std::stol(number.substr(dash + 1));
  } catch (...) {
    return -1;
  }
}

class TwoRunnersTest : public ::testing::Test {
 protected:
  TwoRunnersTest() : home_("two-runners") {}

  void SetUp() override {
    InvokeHome::Session s(home_);
    const std::string data = (home_.root() / "administratie").string();
    ASSERT_EQ(s.ask(request("initialize_onboarding",
                            "{\"dataPath\":\"" + data + "\",\"company\":{\"name\":\"Eigen\"}}")),
              "{\"id\":0,\"ok\":null}");
    s.ask(request("reinitialize_database", "{}"));
    company_ = ok_text(s.ask(request("get_company", "{}")), "id");
    ASSERT_NE(company_, "<none>");
    const std::string made =
        s.ask(request("create_business", "{\"business\":{\"id\":\"\",\"company_id\":\"" + company_ +
                                             "\",\"name\":\"Klant\",\"is_customer\":true,\"is_supplier\":false,"
                                             "\"is_active\":true,\"created_at\":\"\"}}"));
    const json::Value business = parsed(made);
    ASSERT_NE(ok_of(business), nullptr) << made;
    business_ = text(*ok_of(business), "id");
    ASSERT_EQ(s.finish(), 0);
  }

  std::string invoice_request(int64_t total, const std::string& business = "", int lines = 1) const {
    const std::string t = std::to_string(total);
    return "{\"request\":{\"invoice\":{\"id\":\"\",\"company_id\":\"" + company_ + "\",\"business_id\":\"" +
           (business.empty() ? business_ : business) +
           "\",\"invoice_number\":\"\",\"invoice_date\":\"2026-03-02\",\"due_date\":\"2026-04-01\","
           "\"status\":\"draft\",\"subtotal\":" + t + ",\"vat_total\":0,\"total\":" + t +
           ",\"created_at\":\"\"},\"lines\":[" + (lines == 1 ? line_json("1", t) : many_lines(lines)) + "]}}";
  }
  static std::string credit_request(const std::string& invoice, int64_t cents, int lines = 1) {
    return "{\"request\":{\"original_invoice_id\":\"" + invoice + "\",\"credit_note_date\":\"2026-03-05\",\"lines\":[" +
           (lines == 1 ? line_json("1", std::to_string(cents)) : many_lines(lines)) + "]}}";
  }
  std::string offerte_request(const std::string& business = "", int lines = 1) const {
    return "{\"request\":{\"offerte\":{\"company_id\":\"" + company_ + "\",\"business_id\":\"" +
           (business.empty() ? business_ : business) +
           "\",\"offerte_date\":\"2026-03-01\",\"valid_until\":\"2026-04-01\"},\"lines\":[" +
           (lines == 1 ? line_json("1", "100") : many_lines(lines)) + "]}}";
  }

  // A new invoice of `total` cents, marked sent; its id.
  std::string sent_invoice(InvokeHome::Session& s, int64_t total) {
    const std::string id = ok_text(s.ask(request("create_invoice_with_lines", invoice_request(total))), "id");
    EXPECT_EQ(s.ask(request("update_invoice_status", "{\"invoiceId\":\"" + id + "\",\"status\":\"sent\"}")),
              "{\"id\":0,\"ok\":null}");
    return id;
  }

  // Every stored number of one list command's records under `key`.
  static std::vector<std::string> numbers(InvokeHome::Session& s, const std::string& cmd, const char* key) {
    std::vector<std::string> out;
    const json::Value listed = parsed(s.ask(request(cmd, "{}")));
    const json::Value* ok = ok_of(listed);
    if (!ok || !ok->is_array()) return out;
    for (const json::Value& v : ok->as_array()) out.push_back(text(v, key));
    std::sort(out.begin(), out.end());
    return out;
  }

  // True when the numbers' sequence parts are exactly 1..n.
  static bool without_gaps(const std::vector<std::string>& numbers) {
    std::vector<long> seq;
    for (const std::string& n : numbers) seq.push_back(sequence_of(n));
    std::sort(seq.begin(), seq.end());
    for (size_t i = 0; i < seq.size(); ++i) {
      if (seq[i] != static_cast<long>(i) + 1) return false;
    }
    return true;
  }

  InvokeHome home_;
  std::string company_;
  std::string business_;
};

TEST_F(TwoRunnersTest, CreditingTheWholeInvoiceAtOnceNeverGoesPastItsTotal) {
  InvokeHome::Session a(home_), b(home_);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string invoice = sent_invoice(a, 12100);

    // Both credit the whole invoice at the same moment: one of them is refused.
    ASSERT_TRUE(a.send(request("create_credit_note_with_lines", credit_request(invoice, 12100), 1)));
    ASSERT_TRUE(b.send(request("create_credit_note_with_lines", credit_request(invoice, 12100), 2)));
    const json::Value first = parsed(a.next_line()), second = parsed(b.next_line());
    EXPECT_EQ((ok_of(first) ? 1 : 0) + (ok_of(second) ? 1 : 0), 1);
    for (const json::Value* refused : {first.find("err"), second.find("err")}) {
      if (refused) {
        EXPECT_EQ(refused->as_string().rfind("Je kunt niet meer crediteren", 0), 0u) << refused->as_string();
      }
    }
    const json::Value* made = ok_of(first) ? ok_of(first) : ok_of(second);
    ASSERT_NE(made, nullptr);

    // Two small drafts of a second invoice, each raised to all that the
    // other leaves over, at once: at most one of them gets it.
    const std::string other = sent_invoice(a, 12100);
    const std::string one = ok_text(a.ask(request("create_credit_note_with_lines", credit_request(other, 100))), "id");
    const std::string two = ok_text(b.ask(request("create_credit_note_with_lines", credit_request(other, 100))), "id");
    ASSERT_TRUE(a.send(request("update_credit_note_lines",
                               "{\"creditNoteId\":\"" + one + "\",\"lines\":[" + line_json("1", "12000") + "]}", 3)));
    ASSERT_TRUE(b.send(request("update_credit_note_lines",
                               "{\"creditNoteId\":\"" + two + "\",\"lines\":[" + line_json("1", "12000") + "]}", 4)));
    const json::Value third = parsed(a.next_line()), fourth = parsed(b.next_line());
    EXPECT_EQ((ok_of(third) ? 1 : 0) + (ok_of(fourth) ? 1 : 0), 1);
  }

  // Over all rounds: no invoice is credited beyond its total.
  std::map<std::string, int64_t> credited;
  const json::Value listed = parsed(a.ask(request("get_credit_notes", "{}")));
  ASSERT_NE(ok_of(listed), nullptr);
  for (const json::Value& note : ok_of(listed)->as_array()) {
    credited[text(note, "original_invoice_id")] += static_cast<int64_t>(note.find("total")->as_uint());
  }
  EXPECT_EQ(credited.size(), 16u);
  for (const auto& [invoice, total] : credited) EXPECT_LE(total, 12100) << invoice;
}

// Large invoices on one side keep the write lock long enough for the small
// ones of the other side to meet it every time.
TEST_F(TwoRunnersTest, InvoicesCreatedAtOnceGetEveryNumberOnceWithoutARefusal) {
  constexpr int kEach = 40;
  InvokeHome::Session a(home_), b(home_);
  for (int i = 0; i < kEach; ++i) {
    ASSERT_TRUE(a.send(request("create_invoice_with_lines", invoice_request(1000, "", i % 4 == 0 ? 3000 : 1), i)));
    ASSERT_TRUE(b.send(request("create_invoice_with_lines", invoice_request(2000 + i), i)));
  }
  std::set<std::string> seen;
  for (InvokeHome::Session* s : {&a, &b}) {
    for (int i = 0; i < kEach; ++i) {
      const std::string line = s->next_line();
      const json::Value answer = parsed(line);
      ASSERT_NE(ok_of(answer), nullptr) << line;
      seen.insert(text(*ok_of(answer), "invoice_number"));
    }
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  const std::vector<std::string> stored = numbers(a, "get_invoices", "invoice_number");
  EXPECT_EQ(stored.size(), 2u * kEach);
  EXPECT_TRUE(without_gaps(stored));
  EXPECT_EQ(stored.front(), "INV-2026-0001");
  EXPECT_EQ(stored.back(), "INV-2026-0080");
}

TEST_F(TwoRunnersTest, ARefusedCreateDrawsNoNumber) {
  InvokeHome::Session s(home_);
  const std::string invoice = sent_invoice(s, 100000);  // INV-2026-0001
  struct Case {
    const char* cmd;
    std::string refused;
    const char* refusal;
    std::string good;
    const char* key;
  } cases[] = {
      {"create_invoice_with_lines", invoice_request(100, "no-such-relation"), "Onbekende relatie.",
       invoice_request(100), "invoice_number"},
      {"create_offerte_with_lines", offerte_request("no-such-relation"), "Onbekende relatie.", offerte_request(),
       "offerte_number"},
      {"create_credit_note_with_lines", credit_request(invoice, 200000), nullptr, credit_request(invoice, 100),
       "credit_note_number"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cmd);
    const json::Value first = parsed(s.ask(request(k.cmd, k.good)));
    ASSERT_NE(ok_of(first), nullptr);
    for (int i = 0; i < 3; ++i) {
      const json::Value refused = parsed(s.ask(request(k.cmd, k.refused)));
      ASSERT_NE(refused.find("err"), nullptr);
      if (k.refusal) {
        EXPECT_EQ(refused.find("err")->as_string(), k.refusal);
      }
    }
    const json::Value next = parsed(s.ask(request(k.cmd, k.good)));
    ASSERT_NE(ok_of(next), nullptr);
    EXPECT_EQ(sequence_of(text(*ok_of(next), k.key)), sequence_of(text(*ok_of(first), k.key)) + 1);
  }
}

TEST_F(TwoRunnersTest, ARunnerKilledMidCreateLeavesNoGapInAnyNumbering) {
  std::string invoice;
  {
    InvokeHome::Session s(home_);
    invoice = sent_invoice(s, 100000000);
  }
  // Documents of many lines: the kill lands while one is being stored.
  // Two bursts, each killed after a different number of answers.
  for (int answers : {4, 11}) {
    SCOPED_TRACE(answers);
    InvokeHome::Session burst(home_);
    for (int i = 0; i < 30; ++i) {
      const char* cmd = i % 3 == 0 ? "create_invoice_with_lines" : i % 3 == 1 ? "create_credit_note_with_lines"
                                                                               : "create_offerte_with_lines";
      const std::string args = i % 3 == 0   ? invoice_request(100, "", 2000)
                               : i % 3 == 1 ? credit_request(invoice, 100, 2000)
                                            : offerte_request("", 2000);
      ASSERT_TRUE(burst.send(request(cmd, args, i)));
    }
    for (int i = 0; i < answers; ++i) ASSERT_NE(burst.next_line(), "");
    burst.kill_now();
  }
  InvokeHome::Session after(home_);
  ASSERT_NE(ok_of(parsed(after.ask(request("create_invoice_with_lines", invoice_request(100))))), nullptr);
  ASSERT_NE(ok_of(parsed(after.ask(request("create_credit_note_with_lines", credit_request(invoice, 100))))), nullptr);
  ASSERT_NE(ok_of(parsed(after.ask(request("create_offerte_with_lines", offerte_request())))), nullptr);
  struct Kind {
    const char* list;
    const char* key;
  } kinds[] = {{"get_invoices", "invoice_number"},
               {"get_credit_notes", "credit_note_number"},
               {"get_offertes", "offerte_number"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.list);
    const std::vector<std::string> stored = numbers(after, k.list, k.key);
    EXPECT_GE(stored.size(), 2u);
    EXPECT_TRUE(without_gaps(stored)) << ::testing::PrintToString(stored);
  }
}

// A runner killed at any moment of an export: a number whose PDF was
// written (the file in its place) is never given to another document, also
// after its draft is deleted; one killed before the engine answered may
// come free again. The kills land from the request's arrival through the
// helper's start and compile to the answer, on a first export and on an
// export again of a number already out.
TEST_F(TwoRunnersTest, ARunnerKilledMidExportNeverGivesAWrittenNumberAgain) {
  namespace fs = std::filesystem;
  const int delays_ms[] = {0, 1, 3, 10, 30, 60, 100, 150, 250, 400, 700};
  struct Draft {
    std::string id, number;
    fs::path pdf;
  };
  std::vector<Draft> drafts;
  {
    InvokeHome::Session s(home_);
    for (size_t i = 0; i < std::size(delays_ms) + 1; ++i) {
      const json::Value made = parsed(s.ask(request("create_invoice_with_lines", invoice_request(1000))));
      ASSERT_NE(ok_of(made), nullptr);
      drafts.push_back({text(*ok_of(made), "id"), text(*ok_of(made), "invoice_number"),
                        home_.root() / ("Factuur " + std::to_string(i) + ".pdf")});
    }
    // The last one's number is out before its export again is killed.
    const std::string again = s.ask(request("export_invoice_pdf", "{\"invoiceId\":\"" + drafts.back().id +
                                                                      "\",\"path\":\"" + drafts.back().pdf.string() +
                                                                      "\"}"));
    ASSERT_NE(ok_of(parsed(again)), nullptr) << again;
    fs::remove(drafts.back().pdf);
  }
  for (size_t i = 0; i < drafts.size(); ++i) {
    const int delay = i < std::size(delays_ms) ? delays_ms[i] : 20;
    InvokeHome::Session s(home_);
    ASSERT_TRUE(s.send(request("export_invoice_pdf", "{\"invoiceId\":\"" + drafts[i].id + "\",\"path\":\"" +
                                                         drafts[i].pdf.string() + "\"}")));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    s.kill_now();
  }
  InvokeHome::Session after(home_);
  std::set<std::string> written;
  for (const Draft& d : drafts) {
    if (!fs::exists(d.pdf) && &d != &drafts.back()) continue;
    written.insert(d.number);
    ASSERT_EQ(after.ask(request("delete_invoice", "{\"id\":\"" + d.id + "\"}")), "{\"id\":0,\"ok\":null}");
  }
  ASSERT_GE(written.size(), 1u);
  for (size_t i = 0; i < drafts.size(); ++i) {
    const json::Value made = parsed(after.ask(request("create_invoice_with_lines", invoice_request(1000))));
    ASSERT_NE(ok_of(made), nullptr);
    const std::string number = text(*ok_of(made), "invoice_number");
    EXPECT_EQ(written.count(number), 0u) << number << " was written to a PDF and given again";
  }
}

}  // namespace
}  // namespace brevaan
