/*
 * Pins the conversion between records and JSON down to exact bytes and error texts. A record goes
 * out through to_json; text comes in through parse as a json::Value, which read_value or read_list
 * turns into records or an error. Both an object and an array of the fields in order are accepted
 * as a record. Round trips join the two directions and compare with ==. Field order, key names and
 * wording are all checked, so a change to a record's fields can break the strings here.
 */
#include <gtest/gtest.h>

#include <climits>

#include "records/json.h"
#include "records/records.h"
#include "support/companies.h"

namespace json = brevaan::json;
namespace records = brevaan::records;
using brevaan::Company;
using brevaan::CreateOfferteRequest;
using brevaan::CreditNoteLine;
using brevaan::ExpenseLine;
using brevaan::InvoiceLine;
using brevaan::OfferteLine;
using brevaan::PlatformAsset;
using brevaan::UpdateOfferteRequest;

namespace {

// Bad JSON is recorded as a failure without stopping the test, and the caller goes on with null.
json::Value parse(std::string_view text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r ? std::string() : r.error());
  return r ? *r : json::Value();
}

template <class R>
std::string read_error(std::string_view text) {
  auto r = records::read_value<R>(parse(text));
  return r ? "<ok>" : r.error();
}

// Leaves out id, invoice_id and created_at, the members that may be absent. It is also pasted into
// longer arrays below.
const char* kLine = R"({"description":"Werk","quantity":2,"unit_price":1250,"vat_rate":21,"total":2500})";

// The sample as a stored row: an id, a legal form and a moment, and a name
// and address of its own, with nothing printed beside them.
Company sample_company() {
  Company c = brevaan::testing::sample_company();
  brevaan::testing::drop_contact_and_numbers(c);
  c.id = "00000000-0000-0000-0000-000000000001";
  c.name = "Test BV";
  c.legal_form = "bv";
  c.address = "Straat 1";
  c.created_at = "2025-01-01 10:00:00";
  return c;
}

}  // namespace

// Unset optionals are written as null, not left out, while an empty parent_id stays "".
// Floating-point fields keep .0 on whole numbers.
TEST(LineRecords, WrittenWithAllMembersInOrder) {
  InvoiceLine l;
  l.description = "Uren \"senior\" \\ advies\n\x1f";
  l.quantity = 2;
  l.unit_price = -5;
  l.vat_rate = 21;
  // The smallest int64_t has no positive counterpart, so a writer that negated it first would
  // overflow.
  l.total = LLONG_MIN;
  EXPECT_EQ(records::to_json(l),
            R"({"id":null,"invoice_id":null,"description":"Uren \"senior\" \\ advies\n\u001f","quantity":2.0,)"
            R"("unit_price":-5,"vat_rate":21.0,"total":-9223372036854775808,"created_at":null})");
  EXPECT_EQ(records::list_to_json(std::vector<InvoiceLine>{}), "[]");
  ExpenseLine e;
  e.id = "a";
  e.parent_id = "";
  e.quantity = 0.1;
  EXPECT_EQ(records::to_json(e),
            R"({"id":"a","expense_id":"","description":"","quantity":0.1,"unit_price":0,"vat_rate":0.0,"total":0,"created_at":null})");
}

// One line shape, four parent keys on the channel.
template <class L>
void expect_parent_key(const std::string& key) {
  L l;
  l.parent_id = "p1";
  const std::string json = records::to_json(l);
  // Cutting the text off before the description pins the parent key as the second member, right
  // after id.
  EXPECT_EQ(json.substr(0, json.find(",\"description\"")), R"({"id":null,")" + key + R"(":"p1")");
  auto back = records::read_value<L>(parse(R"({"description":"x","quantity":1,"unit_price":1,"vat_rate":0,"total":1,")" +
                                           key + R"(":"p2"})"));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->parent_id, "p2");
  // The parent key of another kind is no key of this one.
  auto other = records::read_value<L>(parse(R"({"description":"x","quantity":1,"unit_price":1,"vat_rate":0,"total":1,"parent_id":"p3"})"));
  // An unknown key is passed over without an error, and that goes for parent_id too, the member's
  // name in C++.
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_EQ(other->parent_id, std::nullopt);
}

TEST(LineRecords, EachKindKeepsItsParentKey) {
  expect_parent_key<InvoiceLine>("invoice_id");
  expect_parent_key<CreditNoteLine>("credit_note_id");
  expect_parent_key<OfferteLine>("offerte_id");
  expect_parent_key<ExpenseLine>("expense_id");
  EXPECT_EQ(read_error<CreditNoteLine>("[]"), "invalid length 0, expected struct CreditNoteLine with 8 elements");
  EXPECT_EQ(read_error<OfferteLine>("7"), "invalid type: integer `7`, expected struct OfferteLine");
}

TEST(LineRecords, ObjectFormReadsAndRoundTrips) {
  auto r = records::read_value<InvoiceLine>(parse(kLine));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->id.has_value());
  EXPECT_EQ(r->quantity, 2.0);
  // A member given as null must read the same as one left out.
  auto with_nulls = records::read_value<InvoiceLine>(
      parse(R"({"id":null,"invoice_id":null,"created_at":null,"description":"Werk","quantity":2,"unit_price":1250,"vat_rate":21,"total":2500})"));
  ASSERT_TRUE(with_nulls.ok());
  EXPECT_EQ(*with_nulls, *r);
  auto back = records::read_value<InvoiceLine>(parse(records::to_json(*r)));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, *r);
  // -0 for a float field is negative zero and written back as -0.0.
  auto neg = records::read_value<InvoiceLine>(
      parse(R"({"description":"x","quantity":-0,"unit_price":1,"vat_rate":0,"total":0})"));
  ASSERT_TRUE(neg.ok());
  // The written text is searched because == takes -0.0 and 0.0 as equal and would miss a lost
  // sign.
  EXPECT_NE(records::to_json(*neg).find("\"quantity\":-0.0"), std::string::npos);
}

TEST(LineRecords, FirstErrorWins) {
  // Members are read in byte order of their names, whatever their order in the text, and the first
  // bad one wins: with total true and created_at 5, created_at is reported. Missing members are
  // looked for only after those present have been read, in field order, so a bad total beats an
  // absent description. Names must match exactly, capitals and spaces included.
  struct Case { const char* json; const char* error; };
  // A number of the wrong kind is an invalid type, even 1250.0 or -0 for an i64, while an integer
  // that does not fit is an invalid value: 9223372036854775808 is one above the largest i64.
  // Arrays are read by position, so seven elements with 5 as the description report the 5 and not
  // the length. All eight elements are needed, the optional ones as null.
  const Case cases[] = {
      {R"({"Description":"x","description ":"y","quantity":1,"unit_price":1,"vat_rate":1,"total":1})",
       "missing field `description`"},
      {R"({"unit_price":1,"vat_rate":1,"total":1})", "missing field `description`"},
      {R"({"quantity":1,"unit_price":1,"vat_rate":1,"total":"x"})",
       R"(invalid type: string "x", expected i64)"},
      {R"({"description":"x","quantity":"a","unit_price":1,"vat_rate":"b","total":1})",
       R"(invalid type: string "a", expected f64)"},
      {R"({"description":"x","quantity":1,"unit_price":1,"vat_rate":1,"total":true,"created_at":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"description":"x","quantity":1,"unit_price":1250.0,"vat_rate":1,"total":1})",
       "invalid type: floating point `1250.0`, expected i64"},
      {R"({"description":"x","quantity":1,"unit_price":9223372036854775808,"vat_rate":1,"total":1})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"description":"x","quantity":1,"unit_price":-0,"vat_rate":1,"total":1})",
       "invalid type: floating point `-0.0`, expected i64"},
      {R"({"description":null,"quantity":1,"unit_price":1,"vat_rate":1,"total":1})",
       "invalid type: null, expected a string"},
      {R"(["a",null,"d",1,1,1])", "invalid length 6, expected struct InvoiceLine with 8 elements"},
      {"[]", "invalid length 0, expected struct InvoiceLine with 8 elements"},
      {R"([null,null,"d",1,1,1,1,null,"extra"])", "invalid length 9, expected fewer elements in array"},
      {R"([null,null,5,1,1,1,1])", "invalid type: integer `5`, expected a string"},
      {"12", "invalid type: integer `12`, expected struct InvoiceLine"},
      {"null", "invalid type: null, expected struct InvoiceLine"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<InvoiceLine>(c.json), c.error) << c.json;
  EXPECT_EQ(read_error<ExpenseLine>(R"([null,null,"d",1,1,1,1])"),
            "invalid length 7, expected struct ExpenseLine with 8 elements");
  EXPECT_EQ(read_error<PlatformAsset>("[]"), "invalid length 0, expected struct PlatformAsset with 1 element");
}

TEST(LineRecords, ArrayFormAndLists) {
  // The positions are id, parent key, description, quantity, unit_price, vat_rate, total and
  // created_at. The list further down mixes this form with the object form.
  auto r = records::read_value<InvoiceLine>(parse(R"([null,"inv","Werk",3,100,9,300,null])"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r->parent_id, "inv");
  EXPECT_EQ(r->quantity, 3.0);
  auto list = records::read_list<InvoiceLine>(parse(std::string("[") + kLine + "," + R"([null,null,"b",1,1,0,1,null]])"));
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->size(), 2u);
  EXPECT_TRUE(records::read_list<InvoiceLine>(parse("[]"))->empty());
  // One bad element refuses the whole list, and its error comes up without saying which element it
  // was.
  auto bad = records::read_list<InvoiceLine>(parse(std::string("[") + kLine + R"(,{"quantity":1}])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "missing field `description`");
  EXPECT_EQ(records::read_list<InvoiceLine>(parse(kLine)).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(records::read_list<InvoiceLine>(parse("[1]")).error(),
            "invalid type: integer `1`, expected struct InvoiceLine");
}

TEST(CompanyRecord, WriterOrderAndRoundTrip) {
  Company c = sample_company();
  std::string text = records::to_json(c);
  // The closing brace in the searched text makes created_at the last member.
  EXPECT_NE(text.find(R"("logo_size":null,"logo_alignment":null,"created_at":"2025-01-01 10:00:00"})"),
            std::string::npos);
  auto back = records::read_value<Company>(parse(text));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  // The same values as a 29-element array.
  json::Value obj = parse(text);
  json::Array arr;
  // A parsed object has its members sorted by name, so the array takes its order from the
  // descriptor instead. The result of find can be dereferenced because to_json writes each field,
  // with null for an unset one.
  std::apply([&](const auto&... f) { (arr.push_back(*obj.find(f.key)), ...); },
             records::Descriptor<Company>::fields());
  auto from_array = records::read_value<Company>(json::Value(arr));
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  EXPECT_EQ(*from_array, c);
  arr.pop_back();
  EXPECT_EQ(records::read_value<Company>(json::Value(arr)).error(),
            "invalid length 28, expected struct Company with 29 elements");
  // Two more on top of 28 make 30. The x lands in the place of created_at, where a string is
  // accepted, so the error is about the surplus y.
  arr.push_back("x");
  arr.push_back("y");
  EXPECT_EQ(records::read_value<Company>(json::Value(arr)).error(),
            "invalid length 30, expected fewer elements in array");
}

TEST(CompanyRecord, FieldRules) {
  json::Value base = parse(records::to_json(sample_company()));
  // An i32 field takes 2147483647 and refuses one more, though the JSON value itself holds 64
  // bits. Null is refused for default_payment_term and is_kor, unlike logo_size, which the writer
  // itself puts out as null.
  struct Case { const char* key; json::Value value; const char* error; };
  const Case cases[] = {
      {"logo_size", json::Value(int64_t{2147483647}), "<ok>"},
      {"logo_size", json::Value(int64_t{-2147483648LL}), "<ok>"},
      {"logo_size", json::Value(int64_t{2147483648LL}), "invalid value: integer `2147483648`, expected i32"},
      {"logo_size", json::Value(int64_t{-2147483649LL}), "invalid value: integer `-2147483649`, expected i32"},
      {"logo_size", json::Value(60.0), "invalid type: floating point `60.0`, expected i32"},
      {"logo_size", json::Value("60"), R"(invalid type: string "60", expected i32)"},
      {"default_payment_term", json::Value(), "invalid type: null, expected i32"},
      {"default_payment_term", json::Value(int64_t{-3}), "<ok>"},
      {"is_kor", json::Value(int64_t{1}), "invalid type: integer `1`, expected a boolean"},
      {"is_kor", json::Value(), "invalid type: null, expected a boolean"},
      {"thousands_separator", json::Value(""), "<ok>"},
      {"default_offerte_intro", json::Value(int64_t{5}), "<ok>"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so a bad value does not carry over into the next.
    json::Value v = base;
    v.set(c.key, c.value);
    auto r = records::read_value<Company>(v);
    EXPECT_EQ(r ? std::string("<ok>") : r.error(), c.error) << c.key;
  }
  // Unlike on a line, id is required here, and it is the first field to be missed. In the two
  // cases after it, address is read before name and before any search for missing fields, so its
  // wrong type wins.
  EXPECT_EQ(read_error<Company>("{}"), "missing field `id`");
  EXPECT_EQ(read_error<Company>(R"({"id":"x","address":5})"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_error<Company>(R"({"id":"x","name":null,"address":5})"), "invalid type: integer `5`, expected a string");
  json::Value no_name = base;
  no_name.set("Name", json::Value("x"));
  json::Object kept;
  // Both name and created_at are taken out, and name is reported because it comes earlier among
  // the fields. The capitalised Name does not stand in for it.
  for (const auto& m : no_name.as_object()) if (m.first != "name" && m.first != "created_at") kept.push_back(m);
  EXPECT_EQ(records::read_value<Company>(json::Value::object(kept)).error(), "missing field `name`");
  auto trade = records::read_value<Company>(base);
  EXPECT_FALSE(trade->trade_name.has_value());
}

TEST(OfferteRequests, NestedErrorsPassUpUnchanged) {
  // Gives four of the nine fields of CreateOfferteInput; the other five may be absent.
  const std::string input = R"({"company_id":"c","business_id":"b","offerte_date":"2025-01-01","valid_until":"2025-02-01"})";
  auto ok = records::read_value<CreateOfferteRequest>(parse(R"({"offerte":)" + input + R"(,"lines":[]})"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  // lines sorts before offerte: an error inside lines wins.
  EXPECT_EQ(read_error<CreateOfferteRequest>(R"({"offerte":{},"lines":[{"quantity":1}]})"),
            "missing field `description`");
  // lines is missing too, but the fault inside offerte is met while reading, before missing
  // members are looked for.
  EXPECT_EQ(read_error<CreateOfferteRequest>(R"({"offerte":{}})"), "missing field `company_id`");
  EXPECT_EQ(read_error<CreateOfferteRequest>(R"({"offerte":)" + input + "}"), "missing field `lines`");
  EXPECT_EQ(read_error<CreateOfferteRequest>(R"({"offerte":"x","lines":[]})"),
            R"(invalid type: string "x", expected struct CreateOfferteInput)");
  EXPECT_EQ(read_error<UpdateOfferteRequest>("[]"), "invalid length 0, expected struct UpdateOfferteRequest with 2 elements");
  EXPECT_EQ(read_error<CreateOfferteRequest>("[" + input + "]"),
            "invalid length 1, expected struct CreateOfferteRequest with 2 elements");
  // In array form the order is by position: offerte comes before lines, so its empty array is
  // reported and not the 1 inside lines, the reverse of the object form.
  EXPECT_EQ(read_error<CreateOfferteRequest>("[[],[1]]"),
            "invalid length 0, expected struct CreateOfferteInput with 9 elements");
  EXPECT_EQ(read_error<CreateOfferteRequest>("[" + input + ",[],1]"), "invalid length 3, expected fewer elements in array");
}

TEST(SummaryRecords, ExactBytes) {
  // Amounts never set are written as 0, unlike the unset texts of OfferteDefaults below, which are
  // null.
  brevaan::DashboardStats zero;
  std::string text = records::to_json(zero);
  EXPECT_EQ(text.size(), 117u);
  EXPECT_EQ(text,
            R"({"outstanding_invoices":0,"revenue_this_month":0,"revenue_this_year":0,"expenses_this_month":0,"profit_this_month":0})");
  brevaan::DashboardStats loss;
  loss.revenue_this_month = 40000;
  loss.expenses_this_month = 55000;
  loss.profit_this_month = loss.revenue_this_month - loss.expenses_this_month;
  // This is 2^53 + 1, whose neighbours among doubles are 9007199254740992 and 9007199254740994, so
  // the digits come out right only if the amount never passes through a double.
  loss.revenue_this_year = 9007199254740993;  // beyond exact doubles
  text = records::to_json(loss);
  EXPECT_NE(text.find(R"("profit_this_month":-15000)"), std::string::npos);
  EXPECT_NE(text.find("9007199254740993"), std::string::npos);
  EXPECT_EQ(records::to_json(brevaan::OfferteDefaults{}), R"({"intro_text":null,"outro_text":null})");
  EXPECT_EQ(records::to_json(brevaan::OfferteDefaults{}).size(), 37u);
  EXPECT_EQ(records::to_json(brevaan::OfferteDashboardStats{}).size(), 49u);
}
