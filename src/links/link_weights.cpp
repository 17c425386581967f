#include "links/link_weights.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "links/remove_file.h"
#include "tables/numeric.h"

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

// Appends record r + 1 of the link matrix: cell (r, c) for c != r, the
// diagonal blank. Only the cells that are not 0 are laid out anew.
void append_row(Table& coocc, const std::string& zeros, const LinkWeights& w, int r, WeightTexts& texts) {
  const auto& fields = coocc.file().fields();
  std::string record = zeros;
  std::vector<std::pair<int, std::int64_t>> too_wide;
  for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
    const FieldLayout& f = fields[static_cast<std::size_t>(c)];
    if (c == r) {
      record.replace(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.def.width),
                     static_cast<std::size_t>(f.def.width), ' ');
      continue;
    }
    std::int64_t weight = r < w.locations() && c < w.locations() ? w.at(r, c) : 0;
    if (weight == 0 && f.def.type == 'N') continue;
    std::optional<std::string> text = texts.text(weight, f.def);
    if (text && f.def.type == 'N')
      record.replace(static_cast<std::size_t>(f.offset), text->size(), *text);
    else
      too_wide.emplace_back(c, weight);
  }
  coocc.append_record(record, "DBAPPEND");
  for (const auto& [c, weight] : too_wide) coocc.put(c, Value(whole(weight)), "REPLACE");
}

}  // namespace

LinkWeights::LinkWeights(const Occurrences& occ) : n_(occ.locations) {
  const auto n = static_cast<std::size_t>(n_);
  weights_.assign(n * n, 0);
  for (const auto& cells : occ.patents) {
    for (std::size_t x = 0; x < cells.size(); ++x) {
      std::size_t row = static_cast<std::size_t>(cells[x].location) * n;
      for (std::size_t y = x + 1; y < cells.size(); ++y)
        weights_[row + static_cast<std::size_t>(cells[y].location)] += cells[x].count * cells[y].count;
    }
  }
  // The lower half mirrors the upper, so that a row reads side by side;
  // copied in tiles, which keeps both halves' lines in the cache.
  constexpr std::size_t kTile = 64;
  for (std::size_t bi = 0; bi < n; bi += kTile)
    for (std::size_t bj = bi; bj < n; bj += kTile)
      for (std::size_t i = bi; i < std::min(bi + kTile, n); ++i)
        for (std::size_t j = std::max(bj, i + 1); j < std::min(bj + kTile, n); ++j) weights_[j * n + i] = weights_[i * n + j];
}

std::int64_t LinkWeights::at(int i, int j) const {
  if (i == j) return 0;
  return weights_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(j)];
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
    WeightTexts texts;
    for (int r = 0; r < coocc->fcount(); ++r) append_row(*coocc, zeros, weights, r, texts);
  }
  stack.set_line(23);
  a.close_all();
  if (!built) return;
  run.errors.attempt([&]() -> std::optional<RuntimeError> {
    std::error_code ec;
    std::filesystem::rename(run.file(std::string(kBuilding) + ".dbf"), run.file("coocc.dbf"), ec);
    if (!ec) return std::nullopt;
    return file_error("DBFNTX", 1004, "Create error", "coocc.dbf", ec.value(), "FRENAME");
  });
}

}  // namespace kestrin
