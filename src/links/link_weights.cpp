#include "links/link_weights.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/numeric.h"
#include "base/parallel.h"
#include "links/remove_file.h"
#include "tables/record_batch.h"

namespace kestrin {

namespace {

const char kBuilding[] = "cooccnew";  // coocc.dbf while it is written

// A record of the link matrix with every numeric cell 0.
std::string zero_record(Table& coocc) {
  std::string record = coocc.blank_record();
  for (const FieldLayout& f : coocc.file().fields()) {
    if (f.def.type != 'N') continue;
    std::optional<std::string> zero = field_text(whole(0), f.def.width, f.def.decimals);
    if (zero) record.replace(static_cast<std::size_t>(f.offset), zero->size(), *zero);
  }
  return record;
}

// The field texts of small weights, laid out once for the one field form
// they are asked in (the generated matrix has only N(6)).
class WeightTexts {
 public:
  std::optional<std::string> text(std::int64_t weight, const FieldDef& f) {
    if (weight < 0 || weight >= kKept) return field_text(whole(weight), f.width, f.decimals);
    if (texts_.empty()) {
      width_ = f.width;
      decimals_ = f.decimals;
      texts_.resize(kKept);
    }
    if (f.width != width_ || f.decimals != decimals_) return field_text(whole(weight), f.width, f.decimals);
    auto& t = texts_[static_cast<std::size_t>(weight)];
    if (!t.first) t = {true, field_text(whole(weight), f.width, f.decimals)};
    return t.second;
  }

 private:
  static constexpr std::int64_t kKept = 4096;
  int width_ = 0;
  int decimals_ = 0;
  std::vector<std::pair<bool, std::optional<std::string>>> texts_;
};

// Appends record r + 1 of the link matrix (in the batch, unless a cell must
// be stored through the table layer): cell (r, c) for c != r, the
// diagonal blank. Only the cells that are not 0 are laid out anew; a field
// that is not numeric takes its weight, 0 too, through the table layer.
void append_row(Table& coocc, RecordBatch& batch, const std::string& zeros, const std::vector<int>& not_numeric,
                LinkWeights& w, int r, WeightTexts& texts) {
  const auto& fields = coocc.file().fields();
  const int n = static_cast<int>(fields.size());
  std::string record = zeros;
  std::vector<std::pair<int, std::int64_t>> too_wide;
  static const std::vector<int> none;
  const bool in_matrix = r < w.locations();
  const std::vector<int>& columns = in_matrix ? w.row(r) : none;
  auto weight = [&](int c) -> std::int64_t { return in_matrix && c < w.locations() ? w.at(c) : 0; };
  for (int c : columns) {
    if (c >= n) break;
    const FieldLayout& f = fields[static_cast<std::size_t>(c)];
    if (f.def.type != 'N') continue;
    std::optional<std::string> text = texts.text(weight(c), f.def);
    if (text)
      record.replace(static_cast<std::size_t>(f.offset), text->size(), *text);
    else
      too_wide.emplace_back(c, weight(c));
  }
  for (int c : not_numeric)
    if (c != r) too_wide.emplace_back(c, weight(c));
  std::sort(too_wide.begin(), too_wide.end());
  const FieldLayout& diagonal = fields[static_cast<std::size_t>(r)];
  record.replace(static_cast<std::size_t>(diagonal.offset), static_cast<std::size_t>(diagonal.def.width),
                 static_cast<std::size_t>(diagonal.def.width), ' ');
  if (too_wide.empty()) {
    batch.add(record);
    return;
  }
  batch.flush();
  coocc.append_record(record, "DBAPPEND");
  for (const auto& [c, value] : too_wide) coocc.put(c, Value(whole(value)), "REPLACE");
}

// Row r of the link matrix laid out into `record` (record_length bytes),
// as append_row() lays it out, for a table whose fields are all numeric:
// false when a cell is too wide for its field and the row must go through
// the table layer. Called side by side on the workers.
bool lay_out_row(const std::vector<FieldLayout>& fields, const std::string& zeros, LinkWeights::Row& w,
                 int locations, int r, WeightTexts& texts, char* record) {
  const int n = static_cast<int>(fields.size());
  std::memcpy(record, zeros.data(), zeros.size());
  if (r < locations) {
    for (int c : w.of(r)) {
      if (c >= n) break;
      const FieldLayout& f = fields[static_cast<std::size_t>(c)];
      std::optional<std::string> text = texts.text(c < locations ? w.at(c) : 0, f.def);
      if (!text) return false;
      std::memcpy(record + f.offset, text->data(), text->size());
    }
  }
  const FieldLayout& diagonal = fields[static_cast<std::size_t>(r)];
  std::memset(record + diagonal.offset, ' ', static_cast<std::size_t>(diagonal.def.width));
  return true;
}

// Rows laid out at once on the workers, then appended in row order.
constexpr int kRowsAtOnce = 256;
constexpr std::size_t kRowsAPiece = 8;

}  // namespace

LinkWeights::LinkWeights(const Occurrences& occ) : occ_(occ), current_(*this) {
  const auto n = static_cast<std::size_t>(std::max(occ.locations, 0));
  patents_of_.resize(n);
  for (std::size_t p = 0; p < occ.patents.size(); ++p)
    for (const OccurrenceCell& c : occ.patents[p])
      if (c.location >= 0 && static_cast<std::size_t>(c.location) < n)
        patents_of_[static_cast<std::size_t>(c.location)].push_back(static_cast<std::uint32_t>(p));
}

LinkWeights::Row::Row(const LinkWeights& w)
    : w_(w), sums_(static_cast<std::size_t>(std::max(w.locations(), 0)), 0) {}

const std::vector<int>& LinkWeights::Row::of(int i) {
  for (int c : columns_) sums_[static_cast<std::size_t>(c)] = 0;
  columns_.clear();
  const std::size_t n = sums_.size();
  for (std::uint32_t p : w_.patents_of_[static_cast<std::size_t>(i)]) {
    const std::vector<OccurrenceCell>& cells = w_.occ_.patents[p];
    std::int64_t own = 0;
    for (const OccurrenceCell& c : cells)
      if (c.location == i) own += c.count;
    for (const OccurrenceCell& c : cells) {
      if (c.location == i || c.location < 0 || static_cast<std::size_t>(c.location) >= n) continue;
      std::int64_t& sum = sums_[static_cast<std::size_t>(c.location)];
      if (sum == 0) columns_.push_back(c.location);
      sum += own * c.count;
    }
  }
  std::sort(columns_.begin(), columns_.end());
  return columns_;
}

void build_link_matrix(Run& run, const Occurrences& occ) {
  WorkAreas& a = run.areas;
  CallStack& stack = run.errors.stack();
  stack.set_line(20);
  a.select(1);
  a.use("matrix");
  remove_file(run, "temp.dbf");
  a.copy_structure("temp");
  a.use("temp");
  a.eval([&] { a.set("FIELD_LEN", Value(whole(6))); });
  remove_file(run, "coocc.dbf");
  a.create_from(kBuilding);
  a.use("matrix");
  stack.set_line(21);
  a.select(2);
  a.use(kBuilding);
  Table* coocc = a.table(2);
  const bool built = coocc != nullptr;
  if (built) {
    stack.set_line(22);
    LinkWeights weights(occ);
    const std::string zeros = zero_record(*coocc);
    std::vector<int> not_numeric;
    for (int c = 0; c < coocc->fcount(); ++c)
      if (coocc->file().fields()[static_cast<std::size_t>(c)].def.type != 'N') not_numeric.push_back(c);
    WeightTexts texts;
    RecordBatch batch(*coocc, "DBAPPEND");
    const int rows = coocc->fcount();
    if (!not_numeric.empty()) {
      for (int r = 0; r < rows; ++r) append_row(*coocc, batch, zeros, not_numeric, weights, r, texts);
    } else {
      // Every row is made and laid out on the workers; the rows are then
      // appended in their order here, a row with a cell too wide for its
      // field made again and stored through the table layer as before.
      const auto& fields = coocc->file().fields();
      const std::size_t length = zeros.size();
      std::string laid_out;
      std::vector<char> whole_row;
      for (int first = 0; first < rows; first += kRowsAtOnce) {
        const auto count = static_cast<std::size_t>(std::min(rows - first, kRowsAtOnce));
        laid_out.resize(count * length);
        whole_row.assign(count, 0);
        parallel_for(count, kRowsAPiece, [&](std::size_t from, std::size_t to) {
          LinkWeights::Row row(weights);
          WeightTexts own_texts;
          for (std::size_t i = from; i < to; ++i)
            whole_row[i] = lay_out_row(fields, zeros, row, weights.locations(), first + static_cast<int>(i),
                                       own_texts, laid_out.data() + i * length)
                               ? 1
                               : 0;
        });
        for (std::size_t i = 0; i < count; ++i) {
          if (whole_row[i])
            batch.add(std::string_view(laid_out).substr(i * length, length));
          else
            append_row(*coocc, batch, zeros, not_numeric, weights, first + static_cast<int>(i), texts);
        }
      }
    }
    batch.flush();
  }
  stack.set_line(23);
  a.close_all();
  if (!built) return;
  run.errors.attempt([&]() -> std::optional<RuntimeError> {
    std::error_code ec;
    std::filesystem::rename(run.file(std::string(kBuilding) + ".dbf"), run.file("coocc.dbf"), ec);
    if (!ec) return std::nullopt;
    return RuntimeError{.subsystem = "DBFNTX", .code = 1004, .description = "Create error", .filename = "coocc.dbf",
                        .os_code = ec.value(), .can_retry = true, .can_default = true, .routine = "FRENAME"};
  });
}

}  // namespace kestrin
