// The reports of the table layer, one named factory each, with the texts
// and choices of the table library (the contract of tables/work_areas.h
// lists them). `routine` names the failing operation for "Called from";
// null names none.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"

namespace kestrin::table_errors {

inline std::string routine_name(const char* routine) { return routine != nullptr ? routine : ""; }

// "Error DBFNTX/1001  Open error: ti.dbf" (OS code), Quit/Retry/Default.
inline RuntimeError open_failed(std::string file, int os_code, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1001, .description = "Open error", .filename = std::move(file),
                      .os_code = os_code, .can_retry = true, .can_default = true,
                      .routine = routine_name(routine)};
}

// "Error DBFNTX/1004  Create error: matrix.dbf" (OS code), Quit/Retry/Default.
inline RuntimeError create_failed(std::string file, int os_code, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1004, .description = "Create error",
                      .filename = std::move(file), .os_code = os_code, .can_retry = true, .can_default = true,
                      .routine = routine_name(routine)};
}

// "Error DBFNTX/1006  Create error: nr.ntx" (OS code), Quit/Retry/Default.
inline RuntimeError index_create_failed(std::string file, int os_code, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1006, .description = "Create error",
                      .filename = std::move(file), .os_code = os_code, .can_retry = true, .can_default = true,
                      .routine = routine_name(routine)};
}

// "Error DBFNTX/1011  Write error: geo.dbf" (OS code), Quit/Retry/Default.
inline RuntimeError write_failed(std::string file, int os_code, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1011, .description = "Write error", .filename = std::move(file),
                      .os_code = os_code, .can_retry = true, .can_default = true,
                      .routine = routine_name(routine)};
}

// "Error DBFNTX/1012  Corruption detected: ti.dbf (DETAIL)", Quit.
inline RuntimeError corrupt(std::string file, std::string detail, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1012, .description = "Corruption detected",
                      .filename = std::move(file), .detail = std::move(detail), .routine = routine_name(routine)};
}

// "Error DBFNTX/1020  Data type error: words.dbf (DETAIL)", Quit.
inline RuntimeError data_type(std::string file, std::string detail, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1020, .description = "Data type error",
                      .filename = std::move(file), .detail = std::move(detail), .routine = routine_name(routine)};
}

// "Error DBFNTX/1021  Data width error: FIELD", Quit/Default.
inline RuntimeError data_width(std::string field, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1021, .description = "Data width error",
                      .operation = std::move(field), .can_default = true, .routine = routine_name(routine)};
}

// "Error DBFNTX/1021  Create error: matrix", Quit: a structure the format
// cannot hold.
inline RuntimeError structure_refused(std::string table, const char* routine) {
  return RuntimeError{.subsystem = "DBFNTX", .code = 1021, .description = "Create error",
                      .filename = std::move(table), .routine = routine_name(routine)};
}

// "Error BASE/1003  Variable does not exist: NAME", Quit/Retry.
inline RuntimeError no_such_field(std::string name, const char* routine) {
  return RuntimeError{.subsystem = "BASE", .code = 1003, .description = "Variable does not exist",
                      .operation = std::move(name), .can_retry = true, .routine = routine_name(routine)};
}

// "Error BASE/1002  Alias does not exist: X", Quit.
inline RuntimeError no_such_alias(std::string alias, const char* routine) {
  return RuntimeError{.subsystem = "BASE", .code = 1002, .description = "Alias does not exist",
                      .operation = std::move(alias), .routine = routine_name(routine)};
}

// "Error DBCMD/2001  Workarea not in use: DBSKIP", Quit.
inline RuntimeError area_not_in_use(const char* operation) {
  return RuntimeError{.subsystem = "DBCMD", .code = 2001, .description = "Workarea not in use",
                      .operation = routine_name(operation), .routine = routine_name(operation)};
}

}  // namespace kestrin::table_errors
