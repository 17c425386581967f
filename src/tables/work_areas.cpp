/*
 * Keeps the open tables in numbered slots and sends each operation to the table in the current
 * slot. Operations that move or change records fetch that table through need(), which reports an
 * empty area, while the state queries use table() and answer with a default. Field names are
 * turned into indexes by resolve(), which raises the missing-field report. Files are opened and
 * created inside ErrorReport::attempt, so a Retry runs the whole file step again. The shared state
 * is current_, which a filter switches for the length of its call, and the order cache, which is
 * lent to tables opened or created into an area.
 */
#include "tables/work_areas.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/numeric.h"
#include "tables/delimited.h"
#include "tables/structure.h"
#include "tables/table_errors.h"

namespace kestrin {

namespace {

// The operating system's code for a file held by another process.
constexpr int kSharingViolation = 32;

// Only a to z change, whatever the locale; other bytes pass through, so names with accented
// letters match by exact byte alone.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

// The result is a view into the caller's text and lives no longer than that text. Tabs and other
// white space stay.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// The file name: the name as given, with `ext` added when it has none.
std::string with_extension(std::string_view name, const char* ext) {
  std::string n(name);
  std::size_t slash = n.find_last_of('/');
  // The search starts after the last slash, so a dot in a folder name is not taken for an
  // extension: "a.b/ti" becomes "a.b/ti.dbf", while "a.b/ti.old" stays as it is.
  std::size_t dot = n.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) n += ext;
  return n;
}

// The alias: the file name without folder and extension, in capitals.
std::string alias_of(std::string_view name) {
  std::string n(name);
  std::size_t slash = n.find_last_of('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  // The first dot ends the alias, not the last: "x/ti.old.dbf" gives "TI".
  std::size_t dot = n.find('.');
  if (dot != std::string::npos) n = n.substr(0, dot);
  return upper_text(n);
}

// Sets an int for the life of the scope, restoring it also on an exception.
struct CurrentGuard {
  // The old value is saved before the slot is overwritten. Nested guards on one slot unwind in
  // reverse order, so each scope gets back the value it started with.
  CurrentGuard(int& slot, int value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~CurrentGuard() { slot_ = saved_; }
  int& slot_;
  int saved_;
};

}  // namespace

WorkAreas::WorkAreas(std::filesystem::path dir, ErrorReport& errors) : dir_(std::move(dir)), errors_(errors) {}

// Two passes: all tables are closed before the first is destroyed, so a filter or relation
// callback that runs during a close still finds the other Table objects in areas_.
WorkAreas::~WorkAreas() {
  for (auto& t : areas_) {
    if (t) t->close(false);
  }
  for (auto& t : areas_) t.reset();
}

// ---- areas ----

void WorkAreas::select(std::string_view area) {
  std::string_view s = trim_blanks(area);
  if (!s.empty() && s.front() >= '0' && s.front() <= '9') {
    int n = 0;
    // The scan stops once n passes kAreas, which keeps a long run of digits from overflowing:
    // "99999" stops at 99, and select(99) reports it. Text after the digits is ignored, so "3x"
    // selects area 3.
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= kAreas; ++i) n = n * 10 + (s[i] - '0');
    select(n);
    return;
  }
  // A single letter a to k is taken as an area before aliases are searched, so a table with the
  // alias B is not found by that name unless it is in area 2. The area need not hold a table.
  // Letters beyond k go on to the alias search.
  if (s.size() == 1 && area_of_letter(s.front()) > 0) {
    current_ = area_of_letter(s.front());
    return;
  }
  for (int a = 1; a <= kAreas; ++a) {
    if (areas_[static_cast<std::size_t>(a)] && same_name(areas_[static_cast<std::size_t>(a)]->alias(), s)) {
      current_ = a;
      return;
    }
  }
  // current_ has not been touched at this point, so a failed selection leaves the previous area
  // current.
  errors_.raise(table_errors::no_such_alias(upper_text(s), "DBSELECTAREA"));
}

void WorkAreas::select(int area) {
  // When all areas are taken the loop ends without a choice, and control falls to the report
  // below, which then names area 0.
  if (area == 0) {  // the first free area
    for (int a = 1; a <= kAreas; ++a) {
      if (!areas_[static_cast<std::size_t>(a)]) {
        current_ = a;
        return;
      }
    }
  } else if (area >= 1 && area <= kAreas) {
    current_ = area;
    return;
  }
  errors_.raise(table_errors::no_such_alias(std::to_string(area), "DBSELECTAREA"));
}

// The areas keep ownership: the pointer is good only until that area is closed or another table is
// opened in it. Index 0 is refused like any number out of range.
Table* WorkAreas::table(int area) {
  if (area < 1 || area > kAreas) return nullptr;
  return areas_[static_cast<std::size_t>(area)].get();
}

int WorkAreas::area_of_letter(char letter) {
  char c = upper(letter);
  // With kAreas at 11 the last letter is K: 'k' gives 75 - 65 + 1 = 11, and 'l' gives 0, the mark
  // for no area.
  return c >= 'A' && c <= 'A' + kAreas - 1 ? c - 'A' + 1 : 0;
}

Table* WorkAreas::need(const char* operation) {
  Table* t = table(current_);
  if (t) return t;
  errors_.raise(table_errors::area_not_in_use(operation));
  return nullptr;
}

Table& WorkAreas::in_use(const char* operation) {
  Table* t = need(operation);
  // A reference cannot stand for an empty area, so if the report does return, the throw keeps the
  // null pointer from being dereferenced.
  if (t == nullptr) throw std::logic_error("a report offering only Quit returned");
  return *t;
}

bool WorkAreas::open_here(const std::filesystem::path& file) const {
  for (const auto& t : areas_) {
    if (!t) continue;
    std::error_code ec;
    // Compares the files themselves, not the spelling of their paths, so two routes to one file
    // match. The error-code form returns false for a file that does not exist yet instead of
    // throwing, which is the usual case before a create.
    if (std::filesystem::equivalent(t->file().path(), file, ec)) return true;
  }
  return false;
}

// ---- opening, creating, closing ----

bool WorkAreas::open_in_current(std::string_view name, const char* operation) {
  // The old table goes first, so the area is empty whenever the open fails, and the same table can
  // be opened again in its own area.
  close_area();
  const std::string file = with_extension(name, ".dbf");
  // Kept apart from the result of attempt: a locked file ends the attempt without a report, yet no
  // table was opened, and the caller must still get false.
  bool opened = false;
  const bool ok = errors_.attempt([&]() -> std::optional<RuntimeError> {
    DbfFile::Opened o = DbfFile::open(dir_ / file);
    switch (o.status) {
      case OpenStatus::Ok:
        areas_[static_cast<std::size_t>(current_)] = std::make_unique<Table>(std::move(o.file), errors_, alias_of(name));
        // The table receives only the address of orders_. That member is declared before areas_
        // and so is destroyed after the tables.
        areas_[static_cast<std::size_t>(current_)]->use_order_cache(&orders_);
        opened = true;
        return std::nullopt;
      case OpenStatus::Locked:
        errors_.set_net_error();
        return std::nullopt;
      case OpenStatus::Corrupt:
        errors_.raise(table_errors::corrupt(file, o.problem, operation));  // Quit only
        return std::nullopt;
      case OpenStatus::Missing:
      case OpenStatus::Failed:
        break;
    }
    return table_errors::open_failed(file, o.os_code != 0 ? o.os_code : 2, operation);
  });
  return ok && opened;
}

bool WorkAreas::use(std::string_view name) { return open_in_current(name, "DBUSEAREA"); }

bool WorkAreas::create_table(std::string_view name, const std::vector<FieldDef>& fields, const char* operation) {
  // Checked before any file is touched, so a refused structure neither creates nor truncates a
  // file.
  if (structure_problem(fields)) {
    errors_.raise(table_errors::structure_refused(std::string(name), operation));
    return false;
  }
  std::unique_ptr<DbfFile> created = create_file(with_extension(name, ".dbf"), fields, operation);
  if (!created) return false;
  // Callers must have emptied the area: this assignment would destroy a table still there without
  // going through close_area().
  areas_[static_cast<std::size_t>(current_)] = std::make_unique<Table>(std::move(created), errors_, alias_of(name));
  areas_[static_cast<std::size_t>(current_)]->use_order_cache(&orders_);
  return true;
}

std::unique_ptr<DbfFile> WorkAreas::create_file(const std::string& file, const std::vector<FieldDef>& fields,
                                                const char* operation) {
  const std::filesystem::path path = dir_ / file;
  std::unique_ptr<DbfFile> created;
  errors_.attempt([&]() -> std::optional<RuntimeError> {
    int os = kSharingViolation;  // never truncate a table that an area holds
    // Tested inside the attempt, so a Retry looks at the open areas again. When the file is held
    // here, create is not called and the report carries the preset code 32; a Locked result from
    // create keeps that code too.
    if (!open_here(path)) {
      DbfFile::Opened o = DbfFile::create(path, fields);
      if (o.status == OpenStatus::Ok) {
        created = std::move(o.file);
        return std::nullopt;
      }
      if (o.status != OpenStatus::Locked) os = o.os_code;
    }
    return table_errors::create_failed(file, os, operation);
  });
  return created;
}

bool WorkAreas::create_structure(std::string_view name) {
  close_area();
  return create_table(name, structure_table_fields(), "__DBCREATE");
}

bool WorkAreas::create_from(std::string_view name, std::string_view structure) {
  const char* op = "__DBCREATE";
  // The structure table is opened in the very area where the new table will go, so the area's
  // former table is closed even if this open fails.
  if (!open_in_current(structure, op)) return false;
  Table* t = table(current_);
  int fname = resolve(t, "FIELD_NAME", op);
  int ftype = resolve(t, "FIELD_TYPE", op);
  int flen = resolve(t, "FIELD_LEN", op);
  int fdec = resolve(t, "FIELD_DEC", op);
  auto number = [t](int i) {
    Value v = t->get(i);
    // A length or decimals column stored as text is converted with val(), so either kind of column
    // will do.
    return v.is_number() ? v.number() : val(v.text());
  };
  std::vector<FieldDef> fields;
  fields.reserve(t->reccount());
  // Walks by record number and does not ask deleted(), so records marked as deleted describe
  // fields too.
  for (std::uint32_t r = 1; r <= t->reccount(); ++r) {
    t->go_to(r);
    fields.push_back(field_from_structure(t->field_text(fname), t->field_text(ftype), number(flen), number(fdec)));
  }
  // All definitions are in memory by now. The structure table has to leave the area before
  // create_table() puts the new one there.
  close_area();
  return create_table(name, fields, op);
}

bool WorkAreas::copy_structure(std::string_view to) {
  const char* op = "__DBCOPYXSTRUCT";
  Table* t = need(op);
  if (!t) return false;
  std::vector<FieldDef> described;
  for (const FieldLayout& f : t->file().fields()) described.push_back(f.def);

  // create_file() refuses a file that is open in some area, so the description cannot overwrite
  // the table it is taken from or another open one.
  std::unique_ptr<DbfFile> created = create_file(with_extension(to, ".dbf"), structure_table_fields(), op);
  if (!created) return false;
  // Built apart from the areas and closed again: the current area is untouched.
  Table structure(std::move(created), errors_, alias_of(to));
  for (const FieldDef& f : described) structure.append_record(structure_record(f), op);
  structure.close();
  return true;
}

// An empty area is left alone without a report, which lets the open and create paths call this
// unconditionally.
void WorkAreas::close_area() {
  auto& slot = areas_[static_cast<std::size_t>(current_)];
  if (!slot) return;
  slot->close(true);
  slot.reset();
}

void WorkAreas::close_all() {
  for (int a = 1; a <= kAreas; ++a) {
    // close_area() works on current_, so the loop has to move it through the areas.
    current_ = a;
    close_area();
  }
  current_ = 1;
}

bool WorkAreas::append_delimited(std::string_view file) {
  Table* t = need("__DBDELIM");
  if (!t) return false;
  std::string shown = with_extension(file, ".txt");
  // The namespace must be spelled out, since the member of the same name hides the free function.
  // The shown name, without the folder, is the one passed for reports.
  return kestrin::append_delimited(*t, dir_ / shown, shown, errors_);
}

// ---- records and fields ----

int WorkAreas::resolve(Table* t, std::string_view field, const char* operation) {
  // The plain lookup comes first, so the attempt is set up only for a missing field. A null table
  // also gives -1 and so ends in the missing-field report, which no Retry can cure.
  int i = t ? t->field_index(field) : -1;
  if (i < 0) {
    // Quit or Retry, which looks for the field again.
    errors_.attempt([&]() -> std::optional<RuntimeError> {
      i = t ? t->field_index(field) : -1;
      if (i >= 0) return std::nullopt;
      return table_errors::no_such_field(upper_text(trim_blanks(field)), operation);
    });
  }
  // Reached with a valid index: the report offers Quit and Retry but no Default, and a Retry ends
  // only when the field is found. Callers rely on this and use both t and the result without a
  // check.
  t->check_understood(i, operation);
  return i;
}

void WorkAreas::append() {
  if (Table* t = need("DBAPPEND")) t->append("DBAPPEND");
}

Value WorkAreas::get(std::string_view field) {
  Table* t = table(current_);
  int i = resolve(t, field, "FIELDGET");
  return t->get(i);
}

std::string WorkAreas::text(std::string_view field) { return std::string(text_view(field)); }

std::string_view WorkAreas::text_view(std::string_view field) {
  Table* t = table(current_);
  int i = resolve(t, field, "FIELDGET");
  return t->field_text(i);
}

Numeric WorkAreas::num(std::string_view field) {
  Table* t = table(current_);
  int i = resolve(t, field, "FIELDGET");
  if (!t->is_numeric(i)) {
    t->type_error(i, "a number is needed", "FIELDGET");
    // Stands in as the result if the type report returns, since number() may be called only on a
    // value that holds a number.
    return whole(0);
  }
  return t->get(i).number();
}

Value WorkAreas::get(char area_letter, std::string_view field) {
  int area = area_of_letter(area_letter);
  if (area == 0) {
    errors_.raise(table_errors::no_such_alias(std::string(1, upper(area_letter)), "FIELDGET"));
    return Value();
  }
  Table* t = table(area);
  int i = resolve(t, field, "FIELDGET");
  return t->get(i);
}

void WorkAreas::set(std::string_view field, const Value& v) {
  // Writing to an empty area reports the area, whereas the reading methods skip need() and report
  // the field as missing.
  Table* t = need("FIELDPUT");
  if (!t) return;
  int i = resolve(t, field, "FIELDPUT");
  t->put(i, v, "FIELDPUT");
}

// Tries one joint store and otherwise falls back to set() for each field in order, which raises
// the reports. An unknown name, more than kTogether fields or a refusal by put_together() leads to
// the fallback. With three fields and the second unknown, n stops at 1, the first field is stored
// by set() and the second is reported. An empty list does nothing, even in an empty area.
void WorkAreas::set_fields(std::initializer_list<std::pair<std::string_view, Value>> fields) {
  Table* t = table(current_);
  constexpr std::size_t kTogether = 8;  // the stages store up to three at once
  std::array<std::pair<int, const Value*>, kTogether> resolved;
  std::size_t n = 0;
  if (t != nullptr && fields.size() <= kTogether) {
    for (const auto& [name, v] : fields) {
      const int i = t->field_index(name);
      if (i < 0) break;
      // Only the address of the value is kept; the caller's list holds the values until this call
      // returns.
      resolved[n++] = {i, &v};
    }
  }
  if (n == fields.size() && n > 0 && t->put_together(std::span(resolved.data(), n), "FIELDPUT")) return;
  for (const auto& [name, v] : fields) set(name, v);
}

Value WorkAreas::fieldget(int n) {
  Table* t = table(current_);
  if (!t || n < 1 || n > t->fcount()) return Value();
  // Field numbers count from 1 here and from 0 in Table, so field 1 is index 0 and fcount() is the
  // last one accepted.
  return t->get(n - 1);
}

void WorkAreas::fieldput(int n, const Value& v) {
  Table* t = need("FIELDPUT");
  if (!t || n < 1 || n > t->fcount()) return;
  t->put(n - 1, v, "FIELDPUT");
}

bool WorkAreas::has_field(std::string_view field) {
  Table* t = table(current_);
  return t && t->field_index(field) >= 0;
}

std::string WorkAreas::fieldname(int n) {
  Table* t = table(current_);
  return t ? t->fieldname(n) : std::string();
}

int WorkAreas::fcount() {
  Table* t = table(current_);
  return t ? t->fcount() : 0;
}

void WorkAreas::del() {
  if (Table* t = need("DBDELETE")) t->set_deleted(true, "DBDELETE");
}

void WorkAreas::recall() {
  if (Table* t = need("DBRECALL")) t->set_deleted(false, "DBRECALL");
}

bool WorkAreas::deleted() {
  Table* t = table(current_);
  return t && t->deleted();
}

bool WorkAreas::pack() {
  Table* t = need("__DBPACK");
  return t && t->pack("__DBPACK");
}

// ---- moving ----

void WorkAreas::go_top() {
  if (Table* t = need("DBGOTOP")) t->go_top();
}

void WorkAreas::skip(int n) {
  if (Table* t = need("DBSKIP")) t->skip(n);
}

void WorkAreas::go_to(std::uint32_t recno) {
  if (Table* t = need("DBGOTO")) t->go_to(recno);
}

bool WorkAreas::eof() {
  Table* t = table(current_);
  // An empty area counts as being at its end, so a loop that runs until eof() stops at once.
  return !t || t->eof();
}

bool WorkAreas::bof() {
  Table* t = table(current_);
  return !t || t->bof();
}

bool WorkAreas::found() {
  Table* t = table(current_);
  return t && t->found();
}

std::uint32_t WorkAreas::recno() {
  Table* t = table(current_);
  return t ? t->recno() : 0;
}

std::uint32_t WorkAreas::reccount() {
  Table* t = table(current_);
  return t ? t->reccount() : 0;
}

void WorkAreas::eval(const std::function<void()>& action, const std::function<bool()>& condition) {
  int area = current_;
  Table* t = need("DBEVAL");
  if (!t) return;
  // The walk moves t itself, whichever area is current. An action that selects another area must
  // select this one again if the next condition or action is to read its fields.
  for (t->go_top(); !t->eof(); t->skip(1)) {
    if (!condition || condition()) action();
    // Looks the area up again rather than touching t, which is already destroyed if the action
    // closed it; the loop's skip and eof calls would otherwise use a dead table.
    if (table(area) != t) return;  // the action closed the table
  }
}

// ---- indexes, seeks, filters, relations ----

bool WorkAreas::create_index(std::string_view file, std::string_view key_text) {
  Table* t = need("DBCREATEINDEX");
  if (!t) return false;
  return t->create_index(dir_ / with_extension(file, ".ntx"), key_text, "DBCREATEINDEX");
}

void WorkAreas::clear_index() {
  // Clearing uses table() and not need(), so an empty area passes without a report; the filter and
  // relation versions below do the same.
  if (Table* t = table(current_)) t->clear_order();
}

bool WorkAreas::seek(const Value& v) {
  Table* t = need("DBSEEK");
  return t && t->seek(v, "DBSEEK");
}

void WorkAreas::set_filter(std::function<bool()> condition, std::string text) {
  Table* t = need("DBSETFILTER");
  if (!t) return;
  // The area is fixed when the filter is set, because the table may move while another area is
  // current. A filter set in area 2 and run from area 1 switches current_ to 2 and then back to 1,
  // even if the condition throws. The condition must hold a function, since calling an empty one
  // throws.
  int area = current_;
  t->set_filter(
      [this, area, condition = std::move(condition)] {
        CurrentGuard as_current(current_, area);  // the filter reads its own area's fields
        return condition();
      },
      std::move(text));
}

void WorkAreas::clear_filter() {
  if (Table* t = table(current_)) t->clear_filter();
}

void WorkAreas::clear_relation() {
  if (Table* t = table(current_)) t->clear_relations();
}

void WorkAreas::set_relation(char child_letter, std::string_view key_text) {
  Table* t = need("DBSETRELATION");
  if (!t) return;
  int child = area_of_letter(child_letter);
  if (child == 0) {
    errors_.raise(table_errors::no_such_alias(std::string(1, upper(child_letter)), "DBSETRELATION"));
    return;
  }
  int key = resolve(t, key_text, "DBSETRELATION");
  // The key is a field index of the parent, while the child is looked up at each call. The child
  // area may therefore be empty now, or be closed and opened again later; the callback gives
  // nullptr while it is empty.
  t->add_relation(key, [this, child] { return table(child); });
}

}  // namespace kestrin
