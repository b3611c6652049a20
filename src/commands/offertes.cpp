/*
 * Reads quotes and moves them through their statuses, the archive and deletion, and registers
 * these operations as commands on the table. Expiry is worked out from valid_until and today's
 * local date at the moment of asking, both in SQL for the open totals and in
 * effective_offerte_status, which the status change and the deletion consult before they write.
 * Writes that touch several rows run in one transaction and are committed last, so a quote and its
 * event rows change together. Failures travel back as Error values, with an absent quote given its
 * own Dutch text.
 */
#include "commands/offertes.h"

#include <string>
#include <utility>

#include "base/clock.h"
#include "commands/company.h"
#include "commands/offertes_queries.h"
#include "database/document_lines.h"
#include "database/issued.h"
#include "database/offerte_standing.h"
#include "database/record_rows.h"
#include "database/rows.h"
#include "database/state.h"
#include "dispatch/command_table.h"

namespace brevaan {

namespace {

// The quotes as the list shows them (?1 today's local date), newest first, and
// one of them (?2 its id).
const std::string& select_offertes() {
  // Quotes of the same date fall back on rowid, so the one inserted later comes first. The text is
  // built once, on first use, and holds only placeholders, which is why the date is bound anew at
  // each call.
  static const std::string s = db::offerte_list_select("?1") + "ORDER BY offerte_date DESC, rowid DESC";
  return s;
}
const std::string& select_offerte() {
  // The WHERE is appended directly, so the shared select must end in white space and bring no
  // WHERE or ORDER BY of its own.
  static const std::string s = db::offerte_list_select("?1") + "WHERE id = ?2";
  return s;
}

// The old value bound to ?2 is the effective status, so it can read 'verlopen' although
// offertes.status does not hold that word.
constexpr const char* kInsertStatusEvent =
    "INSERT INTO offerte_events (offerte_id, event_type, old_value, new_value, event_at)\n"
    "VALUES (?1, 'status_changed', ?2, ?3, ?4)";

// The last valid day still counts as open, matching the strict comparison in
// effective_offerte_status; change both together. SUM over no rows is NULL in SQLite, so COALESCE
// makes an empty set read as 0.
constexpr const char* kOpenOffertes =
    "SELECT COUNT(*) AS open_offertes_count, COALESCE(SUM(total), 0) AS open_offertes_value\n"
    "FROM offertes\n"
    "WHERE status = 'verstuurd'\n"
    "AND valid_until >= ?1\n"
    "AND archived_at IS NULL";

// Expects the effective status in from, not the stored one. An expired quote can therefore be
// rejected but not accepted, and nothing leads back to concept or out of geaccepteerd and
// afgewezen. A change to the same status is refused too.
bool transition_allowed(const std::string& from, const std::string& to) {
  return (from == "concept" && to == "verstuurd") || (from == "verstuurd" && to == "geaccepteerd") ||
         (from == "verstuurd" && to == "afgewezen") || (from == "verlopen" && to == "afgewezen");
}

// Sets or clears the archive mark and records the event, in one transaction.
Result<Unit> mark_archive(db::Connection& conn, const std::string& offerte_id, const char* update,
                          const char* event, const char* not_found) {
  // One timestamp serves both statements, so the quote's updated_at equals the event's event_at.
  const std::string now = clock::now_rfc3339();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // The placeholders run in opposite order in the two statements: the update takes the time as ?1
  // and the id as ?2, the event the id first.
  auto changed = db::execute(conn, update, {now, offerte_id});
  if (!changed) return std::move(changed).take_error();
  // The update's WHERE also tests the archive mark, so zero rows means an unknown id or a quote
  // already in the wanted state. Leaving here keeps a repeated call from logging a second event.
  if (*changed == 0) return Error{not_found};
  auto logged = db::execute(conn, event, {offerte_id, now});
  if (!logged) return std::move(logged).take_error();
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

}  // namespace

std::string effective_offerte_status(const std::string& status, const std::string& valid_until) {
  // The dates are compared as text, which follows the calendar only for year-first, zero-padded
  // dates. With valid_until 2025-03-10 a sent quote still reads verstuurd on 2025-03-10 and
  // verlopen from 2025-03-11.
  if (status == "verstuurd" && valid_until < clock::today_local()) return "verlopen";
  return status;
}

Result<std::vector<Offerte>> get_offertes(db::Connection& conn) {
  return db::collect_rows(conn, select_offertes(), {clock::today_local()}, db::read_record_row<Offerte>);
}

Result<Offerte> get_offerte(db::Connection& conn, const std::string& offerte_id) {
  return db::or_not_found(
      db::query_single_row(conn, select_offerte(), {clock::today_local(), offerte_id}, db::read_record_row<Offerte>),
      kOfferteNotFoundText);
}

Result<std::vector<OfferteLine>> get_offerte_lines(db::Connection& conn, const std::string& offerte_id) {
  return db::select_lines<OfferteLineKind>(conn, offerte_id);
}

// Has three outcomes: an Error when the quote or its lines could not be read, a text when issuing
// would be refused, and an empty value when nothing stands in the way. The status plays no part
// here; check_offerte_issue adds that condition.
Result<OptText> offerte_issue_refusal(db::Connection& conn, const std::string& offerte_id) {
  auto company = db::or_not_found(
      db::query_single_text(conn, "SELECT company_id FROM offertes WHERE id = ?", {offerte_id}), kOfferteNotFoundText);
  if (!company) return std::move(company).take_error();
  auto lines = db::select_lenient_lines<OfferteLineKind>(conn, offerte_id);
  if (!lines) return std::move(lines).take_error();
  return kor_issue_refusal(conn, *company, *lines, "offerte");
}

Status check_offerte_issue(db::Connection& conn, const std::string& offerte_id) {
  // A quote sent already is history: its PDF states what it offered. (Its
  // conversion is refused on its own.)
  auto status = db::or_not_found(
      db::query_single_text(conn, "SELECT status FROM offertes WHERE id = ?", {offerte_id}), kOfferteNotFoundText);
  if (!status) return std::move(status).take_error();
  // This is the stored status, so an expired quote, stored as verstuurd, passes here as well.
  if (*status != "concept") return ok_status();
  auto refusal = offerte_issue_refusal(conn, offerte_id);
  if (!refusal) return std::move(refusal).take_error();
  // The first star opens the Result, the second the optional text; here the refusal turns from an
  // answer into a failure.
  if (*refusal) return Error{**refusal};
  return ok_status();
}

Result<Unit> update_offerte_status(db::Connection& conn, const std::string& offerte_id,
                                   const std::string& new_status) {
  auto stored = db::query_offerte_status_and_validity(conn, offerte_id);
  if (!stored) return Error{kOfferteNotFoundText};
  // A quote stored as verstuurd with yesterday as valid_until gives verlopen here: geaccepteerd is
  // then refused, while afgewezen passes and is logged as verlopen to afgewezen.
  const std::string old = effective_offerte_status(stored->status, stored->date);
  if (!transition_allowed(old, new_status)) {
    return Error{"Statusovergang van '" + old + "' naar '" + new_status + "' is niet toegestaan."};
  }
  // Must come before the UPDATE: once the stored status is no longer concept, check_offerte_issue
  // lets the quote through without looking at its lines.
  if (new_status == "verstuurd") {
    if (auto s = check_offerte_issue(conn, offerte_id); !s) return s;
  }
  const std::string now = clock::now_rfc3339();
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  auto updated = db::execute(conn, "UPDATE offertes SET status = ?1, updated_at = ?2 WHERE id = ?3",
                             {new_status, now, offerte_id});
  if (!updated) return std::move(updated).take_error();
  auto logged = db::execute(conn, kInsertStatusEvent, {offerte_id, old, new_status, now});
  if (!logged) return std::move(logged).take_error();
  // Once out of concept the database keeps the parties it printed
  // (printed_parties_triggers).
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<Unit> archive_offerte(db::Connection& conn, const std::string& offerte_id) {
  return mark_archive(conn, offerte_id,
                      "UPDATE offertes SET archived_at = ?1, updated_at = ?1 WHERE id = ?2 AND archived_at IS NULL",
                      "INSERT INTO offerte_events (offerte_id, event_type, event_at)\n"
                      "VALUES (?1, 'offerte_archived', ?2)",
                      kOfferteNotFoundOrArchivedText);
}

Result<Unit> unarchive_offerte(db::Connection& conn, const std::string& offerte_id) {
  return mark_archive(
      conn, offerte_id,
      "UPDATE offertes SET archived_at = NULL, updated_at = ?1 WHERE id = ?2 AND archived_at IS NOT NULL",
      "INSERT INTO offerte_events (offerte_id, event_type, event_at)\n"
      "VALUES (?1, 'offerte_unarchived', ?2)",
      kOfferteNotFoundOrNotArchivedText);
}

Result<Unit> delete_offerte(db::Connection& conn, const std::string& offerte_id) {
  auto stored = db::query_offerte_status_and_validity(conn, offerte_id);
  if (!stored) return Error{kOfferteNotFoundText};
  const std::string effective = effective_offerte_status(stored->status, stored->date);
  // Judged on the effective status: a sent quote becomes deletable once its valid_until has
  // passed, while one still open or accepted is refused.
  if (effective != "concept" && effective != "afgewezen" && effective != "verlopen") {
    return Error{kOfferteDeleteRefusedText};
  }
  auto tx = db::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (auto s = db::delete_lines<OfferteLineKind>(conn, offerte_id); !s) return s;
  // The quote's own row goes last, after the lines, events and printed parties that carry its id.
  // A failure at any step returns before the commit.
  for (const char* sql : {"DELETE FROM offerte_events WHERE offerte_id = ?", "DELETE FROM printed_parties WHERE document_id = ?",
                          "DELETE FROM offertes WHERE id = ?"}) {
    auto r = db::execute(conn, sql, {offerte_id});
    if (!r) return std::move(r).take_error();
  }
  if (auto c = tx->commit(); !c) return c;
  return Unit{};
}

Result<OfferteDefaults> get_offerte_defaults(db::Connection& conn) {
  auto texts = db::or_not_found(db::query_offerte_defaults(conn), kCompanyNotFoundText);
  if (!texts) return std::move(texts).take_error();
  return OfferteDefaults{std::move(texts->first), std::move(texts->second)};
}

Result<Unit> update_offerte_defaults(db::Connection& conn, const OptText& intro_text, const OptText& outro_text) {
  // An empty text is stored as NULL, so clearing a field and never filling it leave the same
  // value.
  auto stored = [](const OptText& t) { return t && !t->empty() ? t : std::nullopt; };
  auto r = db::execute(conn, "UPDATE companies SET default_offerte_intro = ?1, default_offerte_outro = ?2",
                       {stored(intro_text), stored(outro_text)});
  if (!r) return std::move(r).take_error();
  return Unit{};
}

Result<std::optional<OfferteForInvoice>> get_offerte_for_invoice(db::Connection& conn, const std::string& invoice_id) {
  auto found = db::query_offerte_for_invoice(conn, invoice_id);
  if (!found) {
    // Having no quote behind an invoice is a normal answer, so the no-row failure becomes an empty
    // value; other failures are passed on. That is why or_not_found is not used here.
    if (found.error() == db::kNoRowText) return std::optional<OfferteForInvoice>{};
    return std::move(found).take_error();
  }
  return std::optional<OfferteForInvoice>{OfferteForInvoice{std::move(found->id), std::move(found->number)}};
}

Result<OfferteDashboardStats> get_offerte_dashboard_stats(db::Connection& conn) {
  return db::query_single_row(conn, kOpenOffertes, {clock::today_local()},
                              db::read_record_row<OfferteDashboardStats>);
}

// Commands that only read ask for db_read(), those that write for db_conn(); keep to this when
// adding one. The params must stand in the order of the lambda's arguments, and the quoted
// argument names are what the caller sends.
void register_offertes_commands(shell::CommandTable& table) {
  using namespace shell;
  using Id = const std::string&;
  table.sync("get_offertes", params(db_read()), [](db::Connection& conn) { return get_offertes(conn); });
  table.sync("get_offerte", params(db_read(), arg<std::string>("offerteId")),
             [](db::Connection& conn, Id id) { return get_offerte(conn, id); });
  table.sync("get_offerte_lines", params(db_read(), arg<std::string>("offerteId")),
             [](db::Connection& conn, Id id) { return get_offerte_lines(conn, id); });
  table.sync("update_offerte_status", params(db_conn(), arg<std::string>("offerteId"), arg<std::string>("newStatus")),
             [](db::Connection& conn, Id id, const std::string& status) {
               return update_offerte_status(conn, id, status);
             });
  table.sync("archive_offerte", params(db_conn(), arg<std::string>("offerteId")),
             [](db::Connection& conn, Id id) { return archive_offerte(conn, id); });
  table.sync("unarchive_offerte", params(db_conn(), arg<std::string>("offerteId")),
             [](db::Connection& conn, Id id) { return unarchive_offerte(conn, id); });
  table.sync("delete_offerte", params(db_conn(), arg<std::string>("offerteId")),
             [](db::Connection& conn, Id id) { return delete_offerte(conn, id); });
  table.sync("get_offerte_defaults", params(db_read()), [](db::Connection& conn) { return get_offerte_defaults(conn); });
  table.sync("update_offerte_defaults",
             params(db_conn(), arg<OptText>("introText"), arg<OptText>("outroText")),
             [](db::Connection& conn, const OptText& intro, const OptText& outro) {
               return update_offerte_defaults(conn, intro, outro);
             });
  table.sync("get_offerte_for_invoice", params(db_read(), arg<std::string>("invoiceId")),
             [](db::Connection& conn, Id id) { return get_offerte_for_invoice(conn, id); });
  table.sync("get_offerte_dashboard_stats", params(db_read()),
             [](db::Connection& conn) { return get_offerte_dashboard_stats(conn); });
}

}  // namespace brevaan
