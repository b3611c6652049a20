/*
 * Binds the invoice commands to the functions that carry them out, naming each argument and the
 * kind of connection a handler gets: db_read() for the two reads, db_conn() for the writes. Most
 * handlers only forward their arguments and return the callee's result. get_invoices does more: it
 * sorts one command into three kinds of question (one invoice, one relation's invoices, the whole
 * list), refuses mixed ones, and after a suitable list answer queues work that readies the search
 * lists of the read connections.
 */
#include "commands/invoices.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/invoice_search.h"
#include "database/state.h"
#include "dispatch/app.h"
#include "dispatch/command_table.h"
#include "dispatch/runtime.h"

namespace brevaan {

void register_invoices_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("get_invoices",
             params(app_handle(), db_state(), db_read(), added_arg<int32_t>("limit"),
                    added_arg<bool>("withBusinesses"), added_arg<bool>("withCounts"),
                    added_arg<std::string>("businessId"), added_arg<std::string>("invoiceId"),
                    added_arg<std::string>("search"), added_arg<bool>("withStatusCounts")),
             [](App& app, DatabaseState& state, db::Connection& conn, std::optional<int32_t> limit,
                std::optional<bool> with_businesses, std::optional<bool> with_counts,
                const std::optional<std::string>& business_id, const std::optional<std::string>& invoice_id,
                const std::optional<std::string>& search, std::optional<bool> with_status_counts) {
               // The checks run from here down and the first match decides the refusal: a search
               // beside invoiceId gets this text, while invoiceId beside businessId falls through
               // to the one-invoice text. Presence is tested, not content, so an empty search
               // string counts as a search too.
               if (search && (invoice_id || business_id)) return Result<shell::JsonText>(Error{kSearchOfWholeListText});
               if (invoice_id) {
                 // A limit is refused whenever it is given, even 0, whereas the two flags are
                 // refused only when true; a caller may send false explicitly.
                 if (limit || with_businesses.value_or(false) || with_counts.value_or(false) || business_id) {
                   return Result<shell::JsonText>(Error{kOneInvoiceAloneText});
                 }
                 return get_one_invoice_json(conn, *invoice_id);
               }
               if (business_id) {
                 if (limit || with_businesses.value_or(false) || with_counts.value_or(false)) {
                   return Result<shell::JsonText>(Error{kRelationInvoicesAloneText});
                 }
                 return get_relation_invoices_json(conn, *business_id);
               }
               // Left out, withStatusCounts means true and the other flags false, so a caller that
               // doesn't name it still gets "counts" along with withCounts.
               auto answer = get_invoices_json(conn, limit, with_businesses.value_or(false),
                                               with_counts.value_or(false), search, with_status_counts.value_or(true));
               // The list's newest page with its counts: its screen is open and
               // a search may follow. The read connections read the search's
               // index meanwhile, beside this answer, into the list each keeps.
               if (answer && limit && with_counts.value_or(false) && !search) {
                 // Without a read pool the warming is skipped and the answer stays the same.
                 if (ThreadPool* reads = app.read_thread()) {
                   // The invoices changed since this connection's list was
                   // read (by this program or another): every list is read
                   // again.
                   if (!invoice_search_list_holds(conn)) state.cool_readers();
                   // The task may run after this handler has returned: it holds the state by
                   // reference and the connection by address, so both must outlive it. The answer
                   // is already built, so a failure to keep a list is dropped and cannot reach the
                   // caller.
                   reads->submit([&state, asking = &conn] {
                     state.warm_readers(
                         [](db::Connection& c, db::Connection* previous) {
                           (void)keep_invoice_search_list(c, previous);
                         },
                         asking);
                   });
                 }
               }
               return answer;
             });
  table.sync("get_invoice_lines", params(db_read(), arg<std::string>("invoiceId")),
             [](db::Connection& conn, const std::string& id) { return get_invoice_lines(conn, id); });
  table.sync("create_invoice_with_lines", params(db_conn(), arg<CreateInvoiceRequest>("request")),
             [](db::Connection& conn, const CreateInvoiceRequest& request) {
               return create_invoice_with_lines(conn, request);
             });
  // Absent lines and an empty vector differ: the first changes the header alone, the second is
  // still a replacement of the lines.
  table.sync("update_invoice",
             params(db_conn(), arg<Invoice>("invoice"), arg<std::optional<std::vector<InvoiceLine>>>("lines")),
             [](db::Connection& conn, const Invoice& invoice, const std::optional<std::vector<InvoiceLine>>& lines) {
               return update_invoice(conn, invoice, lines);
             });
  table.sync("update_invoice_lines",
             params(db_conn(), arg<std::string>("invoiceId"), arg<std::vector<InvoiceLine>>("lines")),
             [](db::Connection& conn, const std::string& id, const std::vector<InvoiceLine>& lines) {
               return update_invoice_lines(conn, id, lines);
             });
  table.sync("update_invoice_status",
             params(db_conn(), arg<std::string>("invoiceId"), arg<std::string>("status"),
                    arg<std::optional<std::string>>("paymentDate")),
             [](db::Connection& conn, const std::string& id, const std::string& status,
                const std::optional<std::string>& payment_date) {
               return update_invoice_status(conn, id, status, payment_date);
             });
  table.sync("delete_invoice", params(db_conn(), arg<std::string>("id")),
             [](db::Connection& conn, const std::string& id) { return delete_invoice(conn, id); });
}

}  // namespace brevaan
