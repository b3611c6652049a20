#include "database/readers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace brevaan::db {

// ------------------------------------------------------------ whole records

namespace {

// The company's columns are its record's fields, named by the record's
// descriptor (records.h), so a field added there is read here too. They stand
// in the descriptor's order but for created_at, which comes before the logo's
// size and alignment, as in the first statements (a read error names the
// column's place).
const std::vector<std::string_view>& company_columns() {
  static const std::vector<std::string_view> columns = [] {
    std::vector<std::string_view> keys = detail::field_keys<Company>();
    const auto created = std::find(keys.begin(), keys.end(), "created_at");
    const auto after_font = std::find(keys.begin(), keys.end(), "invoice_font") + 1;
    if (created > after_font) std::rotate(after_font, created, created + 1);
    return keys;
  }();
  return columns;
}

int company_column(std::string_view key) {
  const auto& columns = company_columns();
  return static_cast<int>(std::find(columns.begin(), columns.end(), key) - columns.begin());
}

// `hide_as` is what the statement selects for hide_company_name_in_invoice.
std::string company_select(std::string_view hide_as, std::string_view rest) {
  std::string s = "SELECT ";
  for (std::string_view key : company_columns()) {
    if (s.size() > 7) s += ", ";
    if (key == "hide_company_name_in_invoice") s += hide_as;
    else s += key;
  }
  return s + " " + std::string(rest);
}

const std::string& company_statement() {
  static const std::string s = company_select("hide_company_name_in_invoice", "FROM companies LIMIT 1");
  return s;
}

const std::string& company_pdf_statement() {
  static const std::string s = company_select(
      "COALESCE(hide_company_name_in_invoice, 0) AS hide_company_name_in_invoice", "FROM companies WHERE id = ?");
  return s;
}

// Each field by its type, the optional texts strict (NULL is absent) or, in
// the lenient read, another stored type absent too. The look's columns that
// older programs left in other forms read leniently in both: the flag is on
// only for a non-zero integer, an empty font or alignment is absent, a logo
// size that is no int32 is absent.
template <bool Lenient>
Result<Company> read_company_columns(const Row& row) {
  if (RowShapeWatch watch = row_shape_watch.load(std::memory_order_relaxed))
    watch(records::Descriptor<Company>::name, company_columns(), row);
  constexpr OptionalText kOptional = Lenient ? OptionalText::Lenient : OptionalText::Nullable;
  Company c;
  RowScan s(row);
  auto field = [&s](std::string_view key, auto& out) {
    const int at = company_column(key);
    using T = std::decay_t<decltype(out)>;
    if constexpr (std::is_same_v<T, bool>) {
      if (key == "hide_company_name_in_invoice") return s.lenient_bool(at, out);
    } else if constexpr (std::is_same_v<T, OptText>) {
      if (key == "invoice_font" || key == "logo_alignment") return s.lenient_nonempty_text(at, out);
    } else if constexpr (std::is_same_v<T, std::optional<int32_t>>) {
      return s.lenient_int32(at, out);  // logo_size
    }
    detail::scan_field<kOptional>(s, at, out);
  };
  std::apply([&](const auto&... f) { (field(f.key, c.*(f.member)), ...); },
             records::Descriptor<Company>::fields());
  return s.finish(std::move(c));
}

}  // namespace

Result<Company> read_company_row(const Row& row) { return read_company_columns<false>(row); }

Result<Company> query_company_row(Connection& conn) {
  return query_single_row(conn, company_statement(), {}, read_company_row);
}

Result<Company> query_company_row_for_pdf(Connection& conn, const std::string& company_id) {
  return query_single_row(conn, company_pdf_statement(), {company_id}, read_company_columns<true>);
}

// ------------------------------------------------------------ counts and values

Result<int64_t> count_companies(Connection& conn) { return query_count(conn, "SELECT COUNT(*) FROM companies"); }

Result<std::string> query_first_company_id(Connection& conn) {
  return query_single_row(conn, "SELECT id FROM companies LIMIT 1", {}, read_text_col0);
}

}  // namespace brevaan::db
