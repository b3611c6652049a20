# The database schema script, embedded into the core as a string constant
# (generated/database/schema_sql.h). Editing schema.sql re-runs the configure
# step, which rewrites the header only when its text changed.
set(BREVAAN_SCHEMA_SQL ${CMAKE_SOURCE_DIR}/src/database/schema.sql)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BREVAAN_SCHEMA_SQL})
file(READ ${BREVAAN_SCHEMA_SQL} BREVAAN_SCHEMA_TEXT)
string(FIND "${BREVAAN_SCHEMA_TEXT}" ")brevaan_schema\"" BREVAAN_SCHEMA_CLASH)
if(NOT BREVAAN_SCHEMA_CLASH EQUAL -1)
  message(FATAL_ERROR "schema.sql contains the raw-string delimiter")
endif()
set(BREVAAN_SCHEMA_HEADER "// Generated from src/database/schema.sql; do not edit.
#pragma once
namespace brevaan::db {
inline constexpr const char kSchemaSql[] = R\"brevaan_schema(${BREVAAN_SCHEMA_TEXT})brevaan_schema\";
}  // namespace brevaan::db
")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/database/schema_sql.h
     CONTENT "@BREVAAN_SCHEMA_HEADER@" @ONLY)
