/*
 * Adds up, in one statement, the rows of three tables that name a contact.
 */
#include "commands/contacts_queries.h"

namespace brevaan::db {

Result<int64_t> query_contact_usage(Connection& conn, const std::string& contact_id) {
  // One bound id serves all three counts; a contact nobody names gives 0.
  return query_single_int64(conn,
                            "SELECT (SELECT COUNT(*) FROM invoices WHERE contact_id = ?1) + "
                            "(SELECT COUNT(*) FROM offertes WHERE contact_id = ?1) + "
                            "(SELECT COUNT(*) FROM credit_notes WHERE contact_id = ?1)",
                            {contact_id});
}

}  // namespace brevaan::db
