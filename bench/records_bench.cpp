// Throughput of the command channel's JSON: parsing and decoding a
// create_invoice_with_lines request with 1,000 lines, and writing 10,000
// invoices as a list — beside nlohmann::json on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dispatch/decoders.h"
#include "records/json.h"
#include "records/records.h"

#ifdef BREVAAN_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

// The invoice follows from i alone, so the read and write benchmarks draw on the same data and
// repeated runs get identical input.
brevaan::Invoice sample_invoice(int i) {
  brevaan::Invoice inv;
  // Adding i to a twelve-digit base keeps the last group at twelve digits, so the ids do not vary
  // in length: i = 7 ends in 100000000007.
  inv.id = "6f1c2a4e-3b7d-4c1e-9a2b-" + std::to_string(100000000000 + i);
  inv.company_id = "00000000-0000-0000-0000-000000000001";
  inv.business_id = "a3e1b2c4-d5f6-4a7b-8c9d-0e1f2a3b4c5d";
  inv.contact_id = "b4f2c3d5-e6a7-4b8c-9d0e-1f2a3b4c5d6e";
  // The number has four digits after the dash up to i = 8999 and five from i = 9000 on, where it
  // becomes 2025-10000.
  inv.invoice_number = "2025-" + std::to_string(1000 + i);
  inv.invoice_date = "2025-03-31";
  inv.due_date = "2025-04-30";
  inv.status = i % 3 == 0 ? "paid" : "sent";
  inv.subtotal = 100000 + i;
  inv.vat_total = 21000 + i;
  // This stays the sum of the two amounts above, since each of them grows by i: for i = 3, 100003
  // + 21003 = 121006.
  inv.total = 121000 + 2 * i;
  // The condition is the same as for the status, so exactly the paid invoices carry paid_at. The
  // others leave it empty, which makes the list writers handle both cases.
  if (i % 3 == 0) inv.paid_at = "2025-04-12T09:30:00.123+00:00";
  inv.sent_at = "2025-03-31T10:00:00+00:00";
  inv.notes = "Betaling binnen 30 dagen, o.v.v. factuurnummer";
  inv.created_at = "2025-03-31T09:59:58.5+00:00";
  return inv;
}

// The request is written with the records' own to_json, so its keys are those the decoder expects.
// Its invoice is sample_invoice(1), a sent one without paid_at.
std::string request_text() {
  brevaan::CreateInvoiceRequest req;
  req.invoice = sample_invoice(1);
  for (int i = 0; i < 1000; ++i) {
    brevaan::InvoiceLine l;
    // The dash outside ASCII and the quotes inside the text make the parser handle multi-byte
    // characters and escapes in each line, not just plain runs of letters.
    l.description = "Consultancy werkzaamheden week " + std::to_string(i % 52) + " — \"projectfase\" " + std::to_string(i);
    l.quantity = 7.5 + i % 4;
    l.unit_price = 9550 + i;
    l.vat_rate = i % 5 == 0 ? 9 : 21;
    // The cast drops the fraction: for i = 1 the quantity is 8.5 and the price 9551, so 81183.5
    // becomes 81183.
    l.total = static_cast<int64_t>(l.quantity * static_cast<double>(l.unit_price));
    req.lines.push_back(l);
  }
  // The outer object gives the request the "request" key under which both benchmarks look it up.
  return R"({"request":)" + brevaan::records::to_json(req) + "}";
}

// The text is built on the first call and kept for the life of the program. Callers fetch it
// before their timed loop, so building it does not count.
const std::string& request() {
  static const std::string text = request_text();
  return text;
}

const std::vector<brevaan::Invoice>& invoices() {
  // The lambda fills the vector once and lets the finished list be const. Both writers then go
  // over the same 10,000 invoices.
  static const std::vector<brevaan::Invoice> list = [] {
    std::vector<brevaan::Invoice> v;
    for (int i = 0; i < 10000; ++i) v.push_back(sample_invoice(i));
    return v;
  }();
  return list;
}

void BM_ParseDecodeRequest(benchmark::State& state) {
  const std::string& text = request();
  for (auto _ : state) {
    auto args = brevaan::json::parse(text);
    // The call holds a pointer into args, not a copy, so args has to stay alive until decoding is
    // done.
    brevaan::CommandCall call{"create_invoice_with_lines", &*args};
    auto req = brevaan::decode_arg<brevaan::CreateInvoiceRequest>(call, "request");
    // Checking the number of lines as well as the result makes a decode that lost lines count as
    // an error.
    if (!req || req->lines.size() != 1000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(req);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDecodeRequest)->Unit(benchmark::kMillisecond);

void BM_WriteInvoiceList(benchmark::State& state) {
  const auto& list = invoices();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = brevaan::records::list_to_json(list);
    // The list does not change between iterations, so the size of the last output stands for each
    // of them when the total is worked out below.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteInvoiceList)->Unit(benchmark::kMillisecond);

#ifdef BREVAAN_BENCH_NLOHMANN
// The same request parsed with nlohmann::json and decoded field by field.
template <class T>
T opt_text(const nlohmann::json& j, const char* key) {
  // Uses find because at() throws on a missing key, and these fields may be missing.
  auto it = j.find(key);
  // A missing key and an explicit null give the same empty result, so the caller cannot tell them
  // apart.
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->template get<std::string>();
}

void BM_Nlohmann_ParseDecodeRequest(benchmark::State& state) {
  const std::string& text = request();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    // r and inv refer into j, which therefore has to outlive the copying below. Freeing j at the
    // end of each iteration is part of the measured time.
    const auto& r = j.at("request");
    brevaan::CreateInvoiceRequest req;
    const auto& inv = r.at("invoice");
    req.invoice.id = inv.at("id").get<std::string>();
    req.invoice.company_id = inv.at("company_id").get<std::string>();
    req.invoice.business_id = inv.at("business_id").get<std::string>();
    req.invoice.contact_id = opt_text<brevaan::OptText>(inv, "contact_id");
    req.invoice.invoice_number = inv.at("invoice_number").get<std::string>();
    req.invoice.invoice_date = inv.at("invoice_date").get<std::string>();
    req.invoice.due_date = inv.at("due_date").get<std::string>();
    req.invoice.status = inv.at("status").get<std::string>();
    req.invoice.subtotal = inv.at("subtotal").get<int64_t>();
    req.invoice.vat_total = inv.at("vat_total").get<int64_t>();
    req.invoice.total = inv.at("total").get<int64_t>();
    req.invoice.paid_at = opt_text<brevaan::OptText>(inv, "paid_at");
    req.invoice.sent_at = opt_text<brevaan::OptText>(inv, "sent_at");
    req.invoice.notes = opt_text<brevaan::OptText>(inv, "notes");
    req.invoice.created_at = inv.at("created_at").get<std::string>();
    for (const auto& l : r.at("lines")) {
      brevaan::InvoiceLine line;
      line.id = opt_text<brevaan::OptText>(l, "id");
      // The member is called parent_id but its JSON key is invoice_id, so the two names must not
      // be matched up blindly.
      line.parent_id = opt_text<brevaan::OptText>(l, "invoice_id");
      line.description = l.at("description").get<std::string>();
      line.quantity = l.at("quantity").get<double>();
      line.unit_price = l.at("unit_price").get<int64_t>();
      line.vat_rate = l.at("vat_rate").get<double>();
      line.total = l.at("total").get<int64_t>();
      line.created_at = opt_text<brevaan::OptText>(l, "created_at");
      req.lines.push_back(std::move(line));
    }
    benchmark::DoNotOptimize(req);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Nlohmann_ParseDecodeRequest)->Unit(benchmark::kMillisecond);

// An empty value is written as null instead of leaving the key out, so each object in the list has
// the same keys.
void put_opt(nlohmann::ordered_json& j, const char* key, const brevaan::OptText& v) {
  if (v) j[key] = *v;
  else j[key] = nullptr;
}

void BM_Nlohmann_WriteInvoiceList(benchmark::State& state) {
  const auto& list = invoices();
  size_t bytes = 0;
  for (auto _ : state) {
    // ordered_json keeps keys in the order they are assigned, where the plain json type sorts them
    // by name. The order of the assignments below is thus the order in the output.
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& inv : list) {
      nlohmann::ordered_json j;
      j["id"] = inv.id;
      j["company_id"] = inv.company_id;
      j["business_id"] = inv.business_id;
      put_opt(j, "contact_id", inv.contact_id);
      j["invoice_number"] = inv.invoice_number;
      j["invoice_date"] = inv.invoice_date;
      j["due_date"] = inv.due_date;
      j["status"] = inv.status;
      j["subtotal"] = inv.subtotal;
      j["vat_total"] = inv.vat_total;
      j["total"] = inv.total;
      put_opt(j, "paid_at", inv.paid_at);
      put_opt(j, "sent_at", inv.sent_at);
      put_opt(j, "notes", inv.notes);
      j["created_at"] = inv.created_at;
      arr.push_back(std::move(j));
    }
    // Without an argument dump() writes compact text with no indentation. The time covers building
    // the whole tree as well as writing it.
    std::string out = arr.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Nlohmann_WriteInvoiceList)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
