#include "commands/invoice_search.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "database/rows.h"

namespace brevaan {

namespace {

// Every invoice's number, date and customer as one read found them.
struct SearchListData {
  // The numbers (ASCII letters in lower case) and the invoice dates, each
  // back to back; an entry ends where its number and its date do.
  std::string numbers;
  std::string dates;
  struct Entry {
    int64_t rowid;
    uint32_t number_end;
    uint32_t date_end;
    uint32_t customer;
  };
  // In the order of idx_invoices_search; a search puts its first ones in
  // the list's order itself.
  std::vector<Entry> entries;
  std::unordered_map<std::string, uint32_t> customers;

  std::string_view date(std::size_t i) const {
    const uint32_t start = i == 0 ? 0 : entries[i - 1].date_end;
    return std::string_view(dates).substr(start, entries[i].date_end - start);
  }
  // Whether entry `a` comes before entry `b` in the list: ORDER BY
  // invoice_date DESC, rowid DESC (a text's bytes, as SQLite's BINARY
  // collation compares them).
  bool before(std::size_t a, std::size_t b) const {
    const int c = date(a).compare(date(b));
    return c != 0 ? c > 0 : entries[a].rowid > entries[b].rowid;
  }
};

// The list a connection keeps: the data (which another connection that
// sees the same file may keep too) and what the file was when it was read:
// the connection's data version (other connections' commits) and its own
// changes.
class InvoiceSearchList final : public db::Connection::Kept {
 public:
  InvoiceSearchList(int64_t version, int64_t changes, std::shared_ptr<const SearchListData> d)
      : data_version(version), total_changes(changes), data(std::move(d)) {}
  int64_t data_version;
  int64_t total_changes;
  std::shared_ptr<const SearchListData> data;
};

std::optional<int64_t> data_version(db::Connection& conn) {
  auto v = db::query_count(conn, "PRAGMA data_version");
  if (!v) return std::nullopt;
  return *v;
}

// The list `conn` keeps when it still holds for the file at `version`.
InvoiceSearchList* holding_list(db::Connection& conn, int64_t version) {
  auto* list = dynamic_cast<InvoiceSearchList*>(conn.kept());
  if (!list || list->data_version != version || list->total_changes != conn.total_changes()) return nullptr;
  return list;
}

}  // namespace

bool keep_invoice_search_list(db::Connection& conn, db::Connection* previous) {
  // The version is read first: a commit between it and the read below makes
  // the list look older than it is, never newer.
  const auto version = data_version(conn);
  if (!version) return false;
  if (holding_list(conn, *version)) return true;
  // The other connection's list still holds after this one's version was
  // read: nothing was committed since that list was read, so this
  // connection sees the same invoices.
  if (previous) {
    if (const auto theirs = data_version(*previous)) {
      if (const InvoiceSearchList* list = holding_list(*previous, *theirs)) {
        conn.keep(std::make_unique<InvoiceSearchList>(*version, conn.total_changes(), list->data));
        return true;
      }
    }
  }
  const int64_t changes = conn.total_changes();
  auto list = std::make_shared<SearchListData>();
  // The customer of the row before, which the next row often shares.
  std::string customer;
  uint32_t customer_index = 0;
  // Every column is in idx_invoices_search, so only that index is read.
  auto rows = db::collect_rows(
      conn, "SELECT rowid, invoice_number, invoice_date, business_id FROM invoices", {},
      [&](const db::Row& row) -> Result<bool> {
        auto rowid = row.int64(0);
        if (!rowid) return std::move(rowid).take_error();
        const auto number = row.stored_text(1);
        const auto date = row.stored_text(2);
        const auto id = row.stored_text(3);
        if (!number || !date || !id) return Error{"not text"};
        // LIKE reads a text up to its first NUL, and folds ASCII letters.
        const size_t from = list->numbers.size();
        list->numbers.append(number->substr(0, number->find('\0')));
        for (size_t i = from; i < list->numbers.size(); ++i) {
          char& c = list->numbers[i];
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        list->dates.append(*date);
        if (list->entries.empty() || *id != customer) {
          customer.assign(*id);
          const auto next = static_cast<uint32_t>(list->customers.size());
          customer_index = list->customers.try_emplace(customer, next).first->second;
        }
        list->entries.push_back({*rowid, static_cast<uint32_t>(list->numbers.size()),
                                 static_cast<uint32_t>(list->dates.size()), customer_index});
        return true;
      });
  if (!rows) return false;
  conn.keep(std::make_unique<InvoiceSearchList>(*version, changes, std::move(list)));
  return true;
}

bool invoice_search_list_holds(db::Connection& conn) {
  const auto version = data_version(conn);
  return version && holding_list(conn, *version);
}

std::optional<ListedSearch> search_invoice_list(db::Connection& conn, std::string_view term,
                                                const std::vector<std::string>& customers, std::size_t limit) {
  const auto version = data_version(conn);
  if (!version) return std::nullopt;
  const InvoiceSearchList* kept = holding_list(conn, *version);
  if (!kept) return std::nullopt;
  const SearchListData* list = kept->data.get();
  std::vector<char> named(list->customers.size(), 0);
  for (const std::string& id : customers) {
    if (auto it = list->customers.find(id); it != list->customers.end()) named[it->second] = 1;
  }
  ListedSearch found;
  // The first `limit` kept so far, as a heap whose top comes last in the list.
  std::vector<std::size_t> first;
  const auto later = [&](std::size_t a, std::size_t b) { return list->before(a, b); };
  const std::string_view numbers(list->numbers);
  uint32_t start = 0;
  for (std::size_t i = 0; i < list->entries.size(); ++i) {
    const auto& e = list->entries[i];
    const std::string_view number = numbers.substr(start, e.number_end - start);
    start = e.number_end;
    if (!named[e.customer] && number.find(term) == std::string_view::npos) continue;
    ++found.kept;
    if (first.size() < limit) {
      first.push_back(i);
      std::push_heap(first.begin(), first.end(), later);
    } else if (limit > 0 && list->before(i, first.front())) {
      std::pop_heap(first.begin(), first.end(), later);
      first.back() = i;
      std::push_heap(first.begin(), first.end(), later);
    }
  }
  std::sort_heap(first.begin(), first.end(), later);
  found.first.reserve(first.size());
  for (std::size_t i : first) found.first.push_back(list->entries[i].rowid);
  return found;
}

}  // namespace brevaan
