// get_invoice_notifications: the invoices that fall due, for the bell and the
// desktop reminders.
#include "commands/notifications.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "base/clock.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "records/record.h"
#include "telemetry/reminders.h"

namespace brevaan {

namespace {

// With a limit the answer is {"notifications": the first `limit` of the list,
// "total": how many the whole list holds}: the bell shows a few and says how
// many more there are, without every overdue invoice of a large
// administration crossing to the page.
Result<shell::JsonText> first_notifications_json(db::Connection& conn, int32_t days, int32_t limit) {
  if (limit < 0) return Error{"Het aantal meldingen kan niet negatief zijn."};
  auto first = query_first_invoice_notifications(conn, clock::today_local(), days, limit);
  if (!first) return std::move(first).take_error();
  shell::JsonText out;
  out.text.reserve(first->notifications.size() * 170 + 64);
  out.text += "{\"notifications\":";
  records::write_list(out.text, first->notifications);
  out.text += ",\"total\":";
  out.text += std::to_string(first->total);
  out.text += '}';
  return out;
}

// With the ids to skip as well: {"notifications": the first `limit` of the
// list without them, "total": how many it holds without them, "more": the
// ids of the others, in order, "more_overdue": how many of those are
// overdue}. A reminder check skips the invoices still in their cooldown and
// sends the rest one summary, without reading every reminder.
Result<shell::JsonText> due_reminders_json(db::Connection& conn, int32_t days, std::optional<int32_t> limit,
                                           const json::Value& skip) {
  if (!limit) return Error{"Meldingen overslaan kan alleen met een aantal meldingen."};
  if (*limit < 0) return Error{"Het aantal meldingen kan niet negatief zijn."};
  const Error not_ids{"De over te slaan meldingen moeten een lijst van factuur-id's zijn."};
  if (!skip.is_array()) return not_ids;
  std::unordered_set<std::string_view> ids;
  ids.reserve(skip.as_array().size());
  for (const json::Value& id : skip.as_array()) {
    if (!id.is_string()) return not_ids;
    ids.insert(id.as_string());
  }
  auto due = query_due_reminders(conn, clock::today_local(), days, *limit, ids);
  if (!due) return std::move(due).take_error();
  shell::JsonText out;
  out.text.reserve(due->first.size() * 170 + due->more.size() * 40 + 96);
  out.text += "{\"notifications\":";
  records::write_list(out.text, due->first);
  out.text += ",\"total\":";
  out.text += std::to_string(due->total);
  out.text += ",\"more\":[";
  for (size_t i = 0; i < due->more.size(); ++i) {
    if (i > 0) out.text += ',';
    json::write_string(out.text, due->more[i]);
  }
  out.text += "],\"more_overdue\":";
  out.text += std::to_string(due->more_overdue);
  out.text += '}';
  return out;
}

}  // namespace

void register_notifications_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoice_notifications",
             params(db_read(), arg<int32_t>("daysBeforeDue"), added_arg<int32_t>("limit"),
                    arg<std::optional<json::Value>>("skipIds")),
             [](db::Connection& conn, int32_t days, std::optional<int32_t> limit,
                const std::optional<json::Value>& skip) -> Result<JsonText> {
               if (skip) return due_reminders_json(conn, days, limit, *skip);
               if (limit) return first_notifications_json(conn, days, *limit);
               auto list = query_invoice_notifications(conn, clock::today_local(), days);
               if (!list) return std::move(list).take_error();
               JsonText out;
               records::write_list(out.text, list.value());
               return out;
             });
}

}  // namespace brevaan
