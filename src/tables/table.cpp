/*
 * Moves a current position over a table's records and reads and changes them, with an optional
 * controlling order, filter and relations. Moves end in land() or go_end(), which load the
 * record's bytes, set the position flags and then move the related child tables. Changes go to the
 * file first and are then patched into current_ when loaded_ says that record is held, after which
 * the order and the children follow. Writes whose failure is to be reported go through
 * write_checked(), where they may be retried.
 */
#include "tables/table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "base/numeric.h"
#include "base/parallel.h"
#include "tables/table_errors.h"

namespace kestrin {

// A write that succeeds costs no error machinery; one that fails goes
// through the error report, and each Retry writes again.
template <typename Op>
bool Table::write_checked(const Op& op, const char* routine) {
  int e = op();
  if (e == 0) return true;
  if (e == DbfFile::kShrunk) require_intact(routine);
  // The failed write above counts as the first attempt: the first call reports its error code
  // without writing, and later calls write before they judge.
  bool first = true;
  return errors_.attempt([&]() -> std::optional<RuntimeError> {
    if (!first) e = op();
    first = false;
    if (e == 0) return std::nullopt;
    return table_errors::write_failed(file_name(), e, routine);
  });
}

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string upper_text(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

// Clears a flag when leaving a scope, also by an exception (QuitRun).
struct FlagGuard {
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  bool& flag;
};

}  // namespace

// Folds case exactly as NameEq does, since names that compare equal must hash alike for the lookup
// to find them.
std::size_t Table::NameHash::operator()(std::string_view s) const {
  std::size_t h = 1469598103934665603ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(upper(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool Table::NameEq::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

Table::Table(std::unique_ptr<DbfFile> file, ErrorReport& errors, std::string alias)
    : file_(std::move(file)), errors_(errors), alias_(std::move(alias)) {
  const auto& fields = file_->fields();
  names_.reserve(fields.size() * 2);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    upper_names_.push_back(upper_text(fields[i].def.name));
    names_.emplace(upper_names_.back(), static_cast<int>(i));
  }
  blank_.assign(static_cast<std::size_t>(file_->record_length()), ' ');
  show_blank();
  if (reccount() > 0) {
    land(1);
  } else {
    // An empty table stands at record 1, which is reccount() + 1, the end position, with both
    // flags set.
    recno_ = 1;
    eof_ = bof_ = true;
  }
}

Table::~Table() { close(false); }

std::string Table::file_name() const { return file_->path().filename().string(); }

void Table::close(bool report) {
  if (closed_) return;
  if (report)
    write_checked([this] { return file_->flush(); }, "DBCLOSEAREA");
  else
    file_->flush();
  if (order_ && order_->changed()) write_order(report, "DBCLOSEAREA");
  // Set after the writes, so if a reported failure leaves by an exception the destructor still
  // makes the quiet attempt; a second close returns at once.
  closed_ = true;
  relations_.clear();
  filter_ = nullptr;
  order_.reset();
}

// ---- fields ----

int Table::field_index(std::string_view name) const {
  auto it = names_.find(trim_blanks(name));
  return it == names_.end() ? -1 : it->second;
}

std::string Table::fieldname(int n) const {
  if (n < 1 || n > fcount()) return "";
  return upper_names_[static_cast<std::size_t>(n - 1)];
}

Value Table::get(int i) const {
  if (is_numeric(i)) {
    const FieldDef& f = field(i);
    return read_field(field_text(i), f.width, f.decimals);
  }
  return std::string(field_text(i));
}

void Table::report_cut_short(const char* routine) {
  errors_.raise(table_errors::corrupt(file_name(), "cut short during the run", routine));
}

// Reads another record without moving: its bytes go through view_buffer_, while the current record
// has record_. Numbers outside 1..reccount() read as blanks. require_intact() stands after the
// view is taken and before its text is used, so that a cut found by this very read is reported.
Value Table::get_at(std::uint32_t recno, int i) {
  const std::string_view record =
      recno >= 1 && recno <= reccount() ? file_->record_view(recno, view_buffer_) : std::string_view(blank_);
  require_intact(nullptr);
  const FieldLayout& f = file_->fields()[static_cast<std::size_t>(i)];
  const std::string_view text =
      record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.def.width));
  if (is_numeric(i)) return read_field(text, f.def.width, f.def.decimals);
  return std::string(text);
}

bool Table::deleted_at(std::uint32_t recno) {
  if (recno < 1 || recno > reccount()) return false;
  const bool marked = file_->record_view(recno, view_buffer_)[0] == '*';
  require_intact(nullptr);
  return marked;
}

void Table::check_understood(int i, const char* routine) {
  if (understood(i)) return;
  errors_.raise(table_errors::corrupt(
      file_name(), "field " + upper_text(field(i).name) + " of type " + std::string(1, field(i).type), routine));
}

void Table::type_error(int i, const std::string& needed, const char* routine) {
  errors_.raise(table_errors::data_type(
      file_name(), "field " + upper_text(field(i).name) + " is of type " + std::string(1, field(i).type) + ", " + needed,
      routine));
}

// Stores in a fixed sequence: file, loaded bytes, order, children. The kinds must agree, and a
// mismatch is reported with nothing written. A number that does not fit is stored as stars, and
// the width error is raised last, when the other steps are done.
void Table::put(int i, const Value& v, const char* routine) {
  if (at_end()) return;  // assignments at the end position are ignored
  const FieldDef& f = field(i);
  std::string text;
  bool too_wide = false;
  if (is_numeric(i) != v.is_number()) {
    type_error(i, v.is_number() ? "a number is stored" : "a text is stored", routine);
    return;
  }
  if (v.is_number()) {
    std::optional<std::string> t = field_text_of(v.number(), f);
    too_wide = !t;
    text = t ? std::move(*t) : std::string(static_cast<std::size_t>(f.width), '*');
  } else {
    text = v.text().substr(0, static_cast<std::size_t>(f.width));
    text.resize(static_cast<std::size_t>(f.width), ' ');
  }
  std::uint32_t r = recno_;
  if (!write_checked([&] { return file_->write_field(r, i, text); }, routine)) return;
  const FieldLayout& lay = file_->fields()[static_cast<std::size_t>(i)];
  if (loaded_ == r) patch(static_cast<std::size_t>(lay.offset), text);
  // The patch has to come first, because the new key is cut from current_; with the old bytes the
  // entry would return to its old place.
  if (order_ && order_->key().field == i) order_->update(order_->key().entry_of(current_, r));
  for (const Relation& rel : relations_) {
    if (rel.key_field == i) {
      sync_children();
      break;
    }
  }
  if (too_wide)
    errors_.raise(table_errors::data_width(upper_text(f.name), routine));
}

// Writes several fields in one call when nothing but bytes has to change. False means that nothing
// was written and the caller must use put() for each field: for instance a kind differs, a number
// does not fit, or a field feeds the order or a relation, whose follow-up steps live in put().
// True also covers a failed write, which has been reported by then.
bool Table::put_together(std::span<const std::pair<int, const Value*>> fields, const char* routine) {
  if (at_end()) return true;  // assignments at the end position are ignored
  if (fields.empty() || loaded_ != recno_) return false;
  std::size_t lo = current_.size();
  std::size_t hi = 0;
  for (const auto& [i, v] : fields) {
    if (is_numeric(i) != v->is_number()) return false;
    if (order_ && order_->key().field == i) return false;
    for (const Relation& rel : relations_)
      if (rel.key_field == i) return false;
    const FieldLayout& lay = file_->fields()[static_cast<std::size_t>(i)];
    // Fields at offset 11, width 5, and offset 20, width 8, give lo 11 and hi 28; the 17 bytes are
    // written together, and bytes 16 to 19 between them go back as they stand in current_.
    lo = std::min(lo, static_cast<std::size_t>(lay.offset));
    hi = std::max(hi, static_cast<std::size_t>(lay.offset + lay.def.width));
  }
  // The span of the record they cover, with every text laid into it.
  std::string& bytes = span_;
  bytes.assign(current_.substr(lo, hi - lo));
  for (const auto& [i, v] : fields) {
    const FieldLayout& lay = file_->fields()[static_cast<std::size_t>(i)];
    char* at = bytes.data() + (static_cast<std::size_t>(lay.offset) - lo);
    const auto width = static_cast<std::size_t>(lay.def.width);
    if (v->is_number()) {
      if (!layout_to(v->number(), lay.def.width, lay.def.decimals, at)) return false;
    } else {
      const std::string& text = v->text();
      const std::size_t n = std::min(text.size(), width);
      std::memcpy(at, text.data(), n);
      std::memset(at + n, ' ', width - n);
    }
  }
  const std::uint32_t r = recno_;
  if (write_checked([&] { return file_->write_span(r, static_cast<int>(lo), bytes); }, routine))
    patch(lo, bytes);
  return true;
}

std::optional<std::string> Table::field_text_of(const Numeric& x, const FieldDef& f) {
  return kestrin::field_text(x, f.width, f.decimals);
}

// ---- records ----

bool Table::deleted() const { return !at_end() && !current_.empty() && current_[0] == '*'; }

std::string Table::blank_record() const { return blank_; }

bool Table::append(const char* routine) { return append_record(blank_, routine); }

bool Table::append_record(std::string_view record, const char* routine) {
  if (!write_checked([&] { return file_->append(record); }, routine)) return false;
  std::uint32_t r = reccount();
  record_.assign(record);
  show_buffer();
  loaded_ = r;
  if (order_) order_->add(order_->key().entry_of(current_, r));
  land(r);
  return true;
}

// The records must be whole ones side by side. With 10 in the table and 3 given, the order gets
// entries 11, 12 and 13, and record 13 becomes current; the children move once, for that last one.
bool Table::append_records(std::string_view records, const char* routine) {
  const auto length = static_cast<std::size_t>(file_->record_length());
  const std::uint32_t before = reccount();
  if (!write_checked([&] { return file_->append_many(records); }, routine)) return false;
  const std::uint32_t n = reccount() - before;
  if (n == 0) return true;
  if (order_)
    for (std::uint32_t i = 0; i < n; ++i)
      order_->add(order_->key().entry_of(records.substr(i * length, length), before + 1 + i));
  record_.assign(records.substr((n - 1) * length, length));
  show_buffer();
  loaded_ = before + n;
  land(before + n);
  return true;
}

void Table::set_deleted(bool mark, const char* routine) {
  if (at_end()) return;
  char flag = mark ? '*' : ' ';
  if (current_[0] == flag) return;
  std::uint32_t r = recno_;
  if (write_checked([&] { return file_->write_flag(r, flag); }, routine)) patch(0, std::string_view(&flag, 1));
}

void Table::set_deleted_at(std::uint32_t recno, bool mark, const char* routine) {
  if (recno < 1 || recno > reccount()) return;
  const char flag = mark ? '*' : ' ';
  if (write_checked([&] { return file_->write_flag(recno, flag); }, routine) && loaded_ == recno)
    patch(0, std::string_view(&flag, 1));
}

bool Table::pack(const char* routine) {
  bool ok = write_checked([&] { return file_->pack(); }, routine);
  // Packing renumbers records, so the number in loaded_ may now belong to other bytes, and the
  // order's record numbers are outdated too.
  loaded_ = 0;
  show_blank();
  if (order_) {
    order_ = build_order(order_->key(), order_->file());
    write_order(true, routine);
  }
  go_top();
  return ok;
}

// ---- moves ----

std::uint32_t Table::first_in_order() const {
  if (order_) return order_->first();
  return reccount() > 0 ? 1 : 0;
}

std::uint32_t Table::last_in_order() const { return order_ ? order_->last() : reccount(); }

std::uint32_t Table::next_in_order(std::uint32_t recno) const {
  if (order_) return order_->next(recno);
  return recno < reccount() ? recno + 1 : 0;
}

std::uint32_t Table::prev_in_order(std::uint32_t recno) const {
  if (order_) return order_->prev(recno);
  return recno > 0 ? recno - 1 : 0;
}

void Table::load(std::uint32_t recno) {
  if (recno == 0 || recno > reccount()) {
    show_blank();
    loaded_ = 0;
    return;
  }
  // Loading the same number again is free, which is why changes must be patched in and why skip(0)
  // and pack() set loaded_ to 0 to force a read.
  if (loaded_ == recno) return;
  current_ = file_->record_view(recno, record_);
  loaded_ = recno;
  require_intact(nullptr);
}

// The condition takes no argument and can read the table's current record, so a candidate is made
// current, children included, before it is asked. After a refusal the table stands on that
// candidate, and the caller must go on to land() or go_end(). Without a filter nothing moves.
bool Table::accepts(std::uint32_t recno) {
  if (!filter_) return true;
  load(recno);
  recno_ = recno;
  eof_ = bof_ = false;
  sync_children();
  return filter_();
}

void Table::land(std::uint32_t recno) {
  load(recno);
  recno_ = recno;
  eof_ = bof_ = false;
  sync_children();
}

void Table::go_end() {
  load(0);
  recno_ = reccount() + 1;
  eof_ = true;
  bof_ = false;
  sync_children();
}

// Tries recno itself first, then its successors; 0 means there is no start and gives false. On
// false the table may be left on the last candidate refused.
bool Table::forward_from(std::uint32_t recno) {
  for (std::uint32_t r = recno; r != 0; r = next_in_order(r)) {
    if (accepts(r)) {
      land(r);
      return true;
    }
  }
  return false;
}

bool Table::backward_from(std::uint32_t recno) {
  for (std::uint32_t r = recno; r != 0; r = prev_in_order(r)) {
    if (accepts(r)) {
      land(r);
      return true;
    }
  }
  return false;
}

void Table::go_top() {
  if (!forward_from(first_in_order())) {
    go_end();
    bof_ = true;
  }
}

void Table::go_bottom() {
  if (!backward_from(last_in_order())) {
    go_end();
    bof_ = true;
  }
}

void Table::skip(int n) {
  if (n == 0) {
    if (!at_end()) {
      loaded_ = 0;
      land(recno_);
    }
    return;
  }
  for (; n > 0; --n) {
    if (at_end() || !forward_from(next_in_order(recno_))) {
      go_end();
      return;
    }
  }
  // From the end position the first step back lands on the last record. With three records and no
  // order or filter, skip(-5) from record 2 reaches 1, finds 0 before it, and goes to the top with
  // bof_ set; the remaining steps are dropped.
  for (; n < 0; ++n) {
    if (!backward_from(at_end() ? last_in_order() : prev_in_order(recno_))) {
      go_top();  // back before the first record: stays on the first one
      bof_ = true;
      return;
    }
  }
}

void Table::go_to(std::uint32_t recno) {
  if (recno >= 1 && recno <= reccount()) {
    land(recno);
  } else {
    go_end();
    bof_ = true;
  }
}

bool Table::seek(const Value& v, const char* routine) {
  if (!order_) {
    go_end();
    found_ = false;
    return false;
  }
  if (!order_->accepts(v)) {
    type_error(
        order_->key().field,
        order_->file().filename().string() + " is sought with " + (v.is_number() ? "a number" : "a text"),
        routine);
    return false;
  }
  // The walk may leave the matching keys: with keys A, A, B and a filter that refuses both As,
  // seeking A lands on B, and matches() then makes found_ false. When no key matches, find() gives
  // 0 and the table goes to its end.
  std::uint32_t r = order_->find(v);
  for (; r != 0; r = order_->next(r)) {
    if (accepts(r)) {
      land(r);
      found_ = order_->matches(r, v);
      return found_;
    }
  }
  go_end();
  found_ = false;
  return false;
}

std::uint32_t Table::look_up(const Value& v, const char* routine) {
  if (!order_) return 0;
  if (!order_->accepts(v)) {
    type_error(order_->key().field,
               order_->file().filename().string() + " is sought with " + (v.is_number() ? "a number" : "a text"),
               routine);
    return 0;
  }
  std::uint32_t r = order_->find(v);
  if (!filter_ || r == 0) return r;
  // The candidates as the seek tries them, then back where the table stood.
  const std::uint32_t recno = recno_;
  const bool eof = eof_, bof = bof_, found = found_;
  while (r != 0 && !accepts(r)) r = order_->next(r);
  // accepts() has moved the table and its children, so the old position is taken again. land() and
  // go_end() set the flags their own way, which is why the saved ones are put back after them.
  if (recno >= 1 && recno <= reccount())
    land(recno);
  else
    go_end();
  eof_ = eof;
  bof_ = bof;
  found_ = found;
  return r;
}

std::vector<std::uint32_t> Table::look_up_texts(std::span<const std::string_view> texts, const char* routine) {
  std::vector<std::uint32_t> found(texts.size(), 0);
  if (!order_ || texts.empty()) return found;
  if (filter_ || order_->key().numeric) {  // one by one, as the seeks ask and report
    for (std::size_t i = 0; i < texts.size(); ++i) found[i] = look_up(Value(std::string(texts[i])), routine);
    return found;
  }
  // The table that seeks use is built by the first seek, which several threads must not do at
  // once, so it is made here. The threads then share an order that stays as it is and write to
  // separate places of found. A filter rules this path out, since accepts() moves the table.
  order_->prepare_seeks();
  parallel_for(texts.size(), 4096, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) found[i] = order_->find_text(texts[i]);
  });
  return found;
}

void Table::write_span_at(std::uint32_t recno, int offset, std::string_view bytes, const char* routine) {
  if (write_checked([&] { return file_->write_span(recno, offset, bytes); }, routine) && loaded_ == recno)
    patch(static_cast<std::size_t>(offset), bytes);
}

FieldRef Table::field_ref(std::string_view name, const char* routine) {
  const std::string_view trimmed = trim_blanks(name);
  int i = field_index(trimmed);
  if (i < 0) {
    errors_.attempt([&]() -> std::optional<RuntimeError> {  // Quit, or Retry: looked for again
      i = field_index(trimmed);
      if (i >= 0) return std::nullopt;
      return table_errors::no_such_field(upper_text(trimmed), routine);
    });
  }
  check_understood(i, routine);
  const FieldLayout& f = file_->fields()[static_cast<std::size_t>(i)];
  return FieldRef{i, f.offset, f.def.width, f.def.decimals, f.def.type};
}

FieldRef Table::number_ref(std::string_view name, const char* routine) {
  FieldRef f = field_ref(name, routine);
  if (!f.numeric()) type_error(f.index, "a number is needed", routine);
  return f;
}

// The view may rest on view_buffer_, which get_at(), deleted_at() and the next record() may fill
// anew; the current record is not disturbed.
Record Table::record(std::uint32_t recno) {
  if (recno < 1 || recno > reccount()) return Record(blank_);
  const std::string_view bytes = file_->record_view(recno, view_buffer_);
  require_intact(nullptr);
  return Record(bytes);
}

void Table::store(std::span<const std::pair<FieldRef, Numeric>> fields, const char* routine) {
  // Up to eight fields are tried as one write, with their values held in fixed arrays. With nine,
  // n stops at 8, differs from the count, and each field goes through put().
  constexpr std::size_t kTogether = 8;
  std::array<Value, kTogether> values;
  std::array<std::pair<int, const Value*>, kTogether> resolved;
  std::size_t n = 0;
  for (const auto& [f, x] : fields) {
    if (n == kTogether) break;
    values[n] = Value(x);
    resolved[n] = {f.index, &values[n]};
    ++n;
  }
  if (n == fields.size() && put_together(std::span(resolved.data(), n), routine)) return;
  for (const auto& [f, x] : fields) put(f.index, Value(x), routine);
}

// ---- controlling order ----

std::unique_ptr<Order> Table::build_order(const OrderKey& key, const std::filesystem::path& ntx) {
  std::string buf;
  const std::string_view in_place = file_->records_in_place();
  Order::Keys keys =
      !in_place.empty()
          ? Order::read_keys(key, in_place, static_cast<std::size_t>(file_->record_length()),
                             [&](std::size_t from, std::size_t n) { file_->let_go_of_pages(from, n); })
          : Order::read_keys(key, reccount(), [&](std::uint32_t r) -> std::string_view { return file_->record_view(r, buf); });
  require_intact("DBCREATEINDEX");
  // The kept order lies in the cache, and keep() below may erase it, so the new order must be
  // finished with it first. keep() then stores the result for the next build with this key.
  const std::vector<std::uint32_t>* earlier = orders_ != nullptr ? orders_->kept(file_->path(), key) : nullptr;
  auto built = std::make_unique<Order>(key, ntx, std::move(keys), earlier);
  if (orders_ != nullptr) orders_->keep(file_->path(), key, built->records());
  return built;
}

bool Table::write_order(bool report, const char* routine) {
  if (!order_) return true;
  if (!report) return order_->write() == 0;
  Order& o = *order_;
  return errors_.attempt([&]() -> std::optional<RuntimeError> {
    int e = o.write();
    if (e == 0) return std::nullopt;
    return table_errors::index_create_failed(o.file().filename().string(), e, routine);
  });
}

std::optional<OrderKey> Table::order_key(std::string_view key_text, const char* routine) {
  std::string_view expr = trim_blanks(key_text);
  // For " -tc" negate is true and the name sought is "tc"; the expression keeps the text as given,
  // blanks included.
  bool negate = !expr.empty() && expr.front() == '-';
  std::string_view name = trim_blanks(negate ? expr.substr(1) : expr);
  int i = -1;
  errors_.attempt([&]() -> std::optional<RuntimeError> {  // Quit, or Retry: looked for again
    i = field_index(name);
    if (i >= 0) return std::nullopt;
    return table_errors::no_such_field(upper_text(name), routine);
  });
  check_understood(i, routine);
  if (negate && !is_numeric(i)) {
    type_error(i, "\"" + std::string(expr) + "\" needs a number", routine);
    return std::nullopt;
  }
  const FieldLayout& lay = file_->fields()[static_cast<std::size_t>(i)];
  OrderKey key;
  key.expression = std::string(key_text);
  key.field = i;
  key.offset = lay.offset;
  key.width = lay.def.width;
  key.decimals = lay.def.decimals;
  key.numeric = is_numeric(i);
  key.negate = negate;
  return key;
}

bool Table::create_index(const std::filesystem::path& ntx, std::string_view key_text, const char* routine) {
  std::optional<OrderKey> key = order_key(key_text, routine);
  if (!key) return false;
  // The old order goes, written if changed, before the new one is built. The new one becomes the
  // controlling order after its file is written, so a failure leaves the table with no order and
  // its position unmoved.
  if (order_) clear_order();
  std::unique_ptr<Order> built = build_order(*key, ntx);
  Order& o = *built;
  bool written = errors_.attempt([&]() -> std::optional<RuntimeError> {
    int e = o.write();
    if (e == 0) return std::nullopt;
    return table_errors::index_create_failed(ntx.filename().string(), e, routine);
  });
  if (!written) return false;
  order_ = std::move(built);
  go_top();
  return true;
}

bool Table::use_index(std::string_view key_text, const char* routine) {
  std::optional<OrderKey> key = order_key(key_text, routine);
  if (!key) return false;
  if (order_) clear_order();
  order_ = build_order(*key, std::filesystem::path());
  go_top();
  return true;
}

void Table::clear_order() {
  if (order_ && order_->changed()) write_order(true, "DBCLEARINDEX");
  order_.reset();
}

// ---- filter and relations ----

void Table::set_filter(std::function<bool()> condition, std::string text) {
  // The position stays where it is even if the record fails the condition; the filter takes effect
  // from the next move that asks accepts().
  filter_ = std::move(condition);
  filter_text_ = std::move(text);
}

void Table::clear_filter() {
  filter_ = nullptr;
  filter_text_.clear();
}

void Table::add_relation(int key_field, std::function<Table*()> child) {
  relations_.push_back({key_field, std::move(child)});
  sync_children();
}

void Table::clear_relations() { relations_.clear(); }

void Table::sync_children() {
  if (relations_.empty() || syncing_) return;
  // A child's move syncs its own children, and a chain of relations may lead back here; the flag
  // ends that recursion, and the guard clears it even when an error leaves by an exception.
  FlagGuard guard(syncing_);
  for (const Relation& rel : relations_) {
    Table* child = rel.child();
    if (!child || child == this) continue;
    if (at_end()) {
      child->go_end();
      continue;
    }
    Value key = get(rel.key_field);
    if (child->order_) {
      child->seek(key, "DBSETRELATION");
    } else if (key.is_number()) {
      // Without an order the child goes to the record of that number.
      double r = key.number().value();
      // The range is tested on the double before the cast, so NaN, negatives and numbers past the
      // count become 0, which go_to() treats as the end position. A key of 2.7 goes to record 2 if
      // there is one.
      child->go_to(r >= 1 && r <= child->reccount() ? static_cast<std::uint32_t>(r) : 0);
    } else {
      child->go_end();
    }
  }
}

}  // namespace kestrin
