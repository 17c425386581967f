#include "stats/link_sums.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/bytes.h"
#include "base/parallel.h"

#include "stats/byte_keys.h"

namespace kestrin {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Whether a byte of s is below the blank, eight bytes at a time.
bool has_low_byte(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    if (has_byte_below(w, ' ')) return true;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) < ' ') return true;
  return false;
}

// The records of a table in record order or at random, read from the
// mapping where it holds them all (a scan in record order lets go of the
// pages behind it as the table layer's reads do, and done() the rest), else
// one by one by Table::record; done() then checks the file as each of those
// reads would.
class BulkRecords {
 public:
  explicit BulkRecords(Table& table)
      : table_(table),
        all_(table.file().records_in_place()),
        length_(static_cast<std::size_t>(table.file().record_length())) {}

  // Whether at() reads the mapping: then it may be asked on several threads.
  bool mapped() const { return !all_.empty(); }
  // How many records a scan reads between two lettings go.
  std::uint32_t block() const { return static_cast<std::uint32_t>(std::max<std::size_t>(1, kStretch / length_)); }
  Record at(std::uint32_t recno) {
    if (all_.empty() || recno < 1 || recno > table_.reccount()) return table_.record(recno);
    return Record(all_.substr((recno - 1) * length_, length_));
  }
  // After the records before recno were read in record order.
  void passed(std::uint32_t recno) {
    const std::size_t to = (recno - 1) * length_;
    if (all_.empty() || to < released_ + kStretch) return;
    table_.file().let_go_of_pages(released_, to - released_);
    released_ = to;
  }
  // After the last read: the pages not let go yet are let go.
  void done() {
    if (all_.empty()) return;
    table_.require_intact(nullptr);
    table_.file().let_go_of_pages(released_, all_.size() - released_);
    released_ = all_.size();
  }

 private:
  static constexpr std::size_t kStretch = std::size_t{2} << 20;
  Table& table_;
  std::string_view all_;
  std::size_t length_;
  std::size_t released_ = 0;
};

}  // namespace

Table& LinkSums::table(int area, const char* operation) {
  const int current = areas_.current();
  areas_.select(area);
  Table& t = areas_.in_use(operation);
  areas_.select(current);
  return t;
}

LinkSums::LinkSums(WorkAreas& areas) : areas_(areas), links_(areas.table(2)) {
  if (links_ == nullptr) return;  // the first seek reports the empty area
  Table& links = *links_;
  Table* patents = areas.table(3);
  const Order* order = links.order();
  if (order == nullptr) return;  // no seek finds a link
  city_ = links.field_ref("CITY", "FIELDGET");
  ordered_ = true;
  if (order->key().numeric) return;  // a seek of a name is the data type error
  if (order->key().field != city_.index) throw std::logic_error("the link sums need temp2.dbf in city order");

  // The runs of one CITY text along the city order.
  const std::uint32_t records = links.reccount();
  run_at_.assign(static_cast<std::size_t>(records) + 1, kNone);
  const bool whole_keys = order->key().key_length() == city_.width;
  whole_keys_ = whole_keys;
  if (whole_keys) {
    runs_of_whole_keys(*order);
  } else {
    std::string last;  // the CITY of the run, where the keys are shorter than CITY
    std::uint32_t run = kNone;
    for (std::uint32_t p = 0; p < order->size(); ++p) {
      const std::uint32_t r = order->recno_at(p);
      bool same = false;
      if (run != kNone) {
        const std::string_view text = links.record(r).text(city_);
        same = text == last;
        if (!same) last.assign(text);
      }
      if (run == kNone) last.assign(links.record(r).text(city_));
      if (!same) {
        ++run;
        run_links_.push_back(0);
      }
      run_at_[r] = run;
      ++run_links_[run];
    }
  }
  sums_.resize(run_links_.size());
  asked_.assign(run_links_.size(), 0);

  // Whether NR is blank in every link, where the sums can find patents.
  const int nr = links.field_index("NR");
  const int tc = patents != nullptr ? patents->field_index("TC") : -1;
  if (records == 0 || city_.type != 'C' || !whole_keys || nr < 0 || links.field(nr).type != 'C' || tc < 0 ||
      !patents->is_numeric(tc))
    return;
  const FieldRef nr_field = links.field_ref("NR", "FIELDGET");
  numbers_blank_ = true;
  for (std::uint32_t r = 1; r <= records && numbers_blank_; ++r) numbers_blank_ = blank(links.record(r).text(nr_field));
}

// A run begins where a key differs from the one before it. The places are
// taken in pieces on the cores: the runs begun in each piece counted, then
// each piece numbers its own from the count of those before it.
void LinkSums::runs_of_whole_keys(const Order& order) {
  constexpr std::size_t kPiece = 65536;
  const std::size_t places = order.size();
  const std::size_t pieces = (places + kPiece - 1) / kPiece;
  const auto begins = [&](std::size_t p) {
    const auto at = static_cast<std::uint32_t>(p);
    return p == 0 || order.key_at(at) != order.key_at(at - 1);
  };
  const auto piece_end = [&](std::size_t k) { return std::min(places, (k + 1) * kPiece); };
  std::vector<std::uint32_t> begun(pieces + 1, 0);  // runs begun before each piece
  parallel_for(pieces, 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      std::uint32_t count = 0;
      for (std::size_t p = k * kPiece; p < piece_end(k); ++p) count += begins(p) ? 1 : 0;
      begun[k + 1] = count;
    }
  });
  for (std::size_t k = 0; k < pieces; ++k) begun[k + 1] += begun[k];
  const std::uint32_t runs = begun[pieces];
  std::vector<std::uint32_t> first(static_cast<std::size_t>(runs) + 1);  // each run's first place, then the end
  first[runs] = static_cast<std::uint32_t>(places);
  parallel_for(pieces, 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      std::uint32_t run = begun[k] - 1;  // the run going on as the piece begins (none before place 0)
      for (std::size_t p = k * kPiece; p < piece_end(k); ++p) {
        if (begins(p)) first[++run] = static_cast<std::uint32_t>(p);
        run_at_[order.recno_at(static_cast<std::uint32_t>(p))] = run;
      }
    }
  });
  run_links_.resize(runs);
  for (std::uint32_t run = 0; run < runs; ++run) run_links_[run] = first[run + 1] - first[run];
  // Each run's text is a new one: its number is the run's.
  const auto city_of = [&](std::size_t run) { return order.key_at(first[run]); };
  run_cities_ = ByteKeys(static_cast<std::size_t>(city_.width));
  run_cities_.assign_distinct(runs, city_of);
  std::vector<std::uint8_t> low(runs, 0);
  parallel_for(runs, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t run = from; run < to; ++run) low[run] = has_low_byte(city_of(run)) ? 1 : 0;
  });
  for (std::uint32_t run = 0; run < runs; ++run) {
    if (low[run] == 0) continue;
    const std::string_view city = city_of(run);
    for (std::size_t q = 0; q < city.size(); ++q)
      if (static_cast<unsigned char>(city[q]) < ' ') unreached_.insert(trim(city.substr(0, q)));
  }
}

std::uint32_t LinkSums::run_of(std::string_view vword) {
  Table& links = links_ != nullptr ? *links_ : table(2, "DBSEEK");
  if (!ordered_) return kNone;
  if (links.order()->key().numeric) {
    links.look_up(Value(std::string(vword)), "DBSEEK");  // the report of a text sought in numbers
    return kNone;
  }
  if (whole_keys_) return run_by_city(vword, padded_);
  if (vword.size() > static_cast<std::size_t>(city_.width)) return kNone;
  padded_.assign(vword);
  padded_.resize(static_cast<std::size_t>(city_.width), ' ');
  const std::uint32_t start = links.order()->find(Value(std::string(vword)));
  if (start == 0) return kNone;
  return links.record(start).text(city_) == padded_ ? run_at_[start] : kNone;
}

std::uint32_t LinkSums::run_by_city(std::string_view vword, std::string& padded) const {
  if (vword.size() > static_cast<std::size_t>(city_.width)) return kNone;
  if (unreached_.find(vword) != unreached_.end()) return kNone;
  padded.assign(vword);
  padded.resize(static_cast<std::size_t>(city_.width), ' ');
  const std::uint32_t run = run_cities_.find(padded);
  return run == ByteKeys::kNone ? kNone : run;
}

std::vector<std::uint32_t> LinkSums::runs_of(std::span<const std::string_view> vwords) const {
  std::vector<std::uint32_t> runs(vwords.size(), kNone);
  parallel_for(vwords.size(), 1024, [&](std::size_t from, std::size_t to) {
    std::string padded;
    for (std::size_t i = from; i < to; ++i) runs[i] = run_by_city(vwords[i], padded);
  });
  return runs;
}

LinkSum LinkSums::of(std::string_view vword) { return of_run(run_of(vword)); }

LinkSum LinkSums::of_run(std::uint32_t run) {
  if (run == kNone) return LinkSum{};
  asked_[run] = 1;
  if (!summed_) sum_runs();
  return sums_[run];
}

void LinkSums::sum_runs() {
  summed_ = true;
  // As the walk meets them at its first link: NR of the link, the seek of
  // it, TC of the patent reached.
  Table& links = *links_;
  const FieldRef nr = links.field_ref("NR", "FIELDGET");
  Table& patents = table(3, "DBSEEK");
  const std::uint32_t records = links.reccount();
  BulkRecords in_order(links);
  BulkRecords at_random(patents);
  const Order* seeks = patents.order();
  // Where a look-up makes no report (no filter, a character key) and both
  // tables are mapped, each link's NR is looked up itself, on the cores, a
  // block at a time: a link's number is the record its patent is found at
  // (0: none). Otherwise each distinct NR text is looked up once, in the
  // order first met, as the seeks one after another would report.
  const bool direct = in_order.mapped() && at_random.mapped() && seeks != nullptr && !patents.has_filter() &&
                      !seeks->key().numeric;
  std::vector<std::uint32_t> number_of(static_cast<std::size_t>(records) + 1, 0);
  std::vector<std::string_view> sought;
  std::vector<std::uint32_t> target;  // by distinct NR text: the record its patent is found at
  if (direct) {
    for (std::uint32_t first = 1; first <= records; first += std::min(in_order.block(), records - first + 1)) {
      const std::uint32_t size = std::min(in_order.block(), records - first + 1);
      sought.resize(size);
      for (std::uint32_t k = 0; k < size; ++k) sought[k] = in_order.at(first + k).text(nr);
      const std::vector<std::uint32_t> found = patents.look_up_texts(sought, "DBSEEK");
      std::copy(found.begin(), found.end(), number_of.begin() + first);
      in_order.passed(first + size);
    }
    in_order.done();
  } else {
    ByteKeys texts(static_cast<std::size_t>(nr.width));
    for (std::uint32_t r = 1; r <= records; ++r) {
      in_order.passed(r);
      const std::string_view text = in_order.at(r).text(nr);
      // The links of a patent mostly stand together: the NR of the record
      // before is tried first.
      if (r > 1 && texts.key(number_of[r - 1]) == text) {
        number_of[r] = number_of[r - 1];
      } else {
        bool added = false;
        number_of[r] = texts.insert(text, added);
      }
    }
    in_order.done();
    sought.resize(texts.size());
    for (std::uint32_t n = 0; n < texts.size(); ++n) sought[n] = texts.key(n);
    target = patents.look_up_texts(sought, "DBSEEK");
  }
  // By number: the TC and the mark of the record reached, read on the cores
  // where the records are mapped; whether the TC of every number a link has
  // is whole.
  const FieldRef tc = patents.number_ref("TC", "FIELDGET");
  const std::size_t numbers = direct ? static_cast<std::size_t>(patents.reccount()) + 1 : target.size();
  std::vector<Numeric> tc_of(numbers);
  std::vector<std::uint8_t> marked(numbers);
  const auto read = [&](std::size_t n) {
    const Record patent = at_random.at(direct ? static_cast<std::uint32_t>(n) : target[n]);
    tc_of[n] = patent.number(tc);
    marked[n] = patent.deleted() ? 1 : 0;
  };
  if (at_random.mapped()) {
    parallel_for(numbers, 4096, [&](std::size_t from, std::size_t to) {
      for (std::size_t n = from; n < to; ++n) read(n);
    });
  } else {
    for (std::size_t n = 0; n < numbers; ++n) read(n);
  }
  at_random.done();
  bool all_whole = true;
  if (direct) {
    for (std::uint32_t r = 1; r <= records && all_whole; ++r) all_whole = tc_of[number_of[r]].is_whole();
  } else {
    for (std::size_t n = 0; n < numbers && all_whole; ++n) all_whole = tc_of[n].is_whole();
  }
  if (all_whole && sum_runs_whole(tc_of, marked, number_of)) return;
  for (auto& sum : sums_) sum = LinkSum{};
  for (std::uint32_t r = 1; r <= records; ++r) {
    const std::uint32_t run = run_at_[r];
    if (run == kNone) continue;
    LinkSum& sum = sums_[run];
    const std::uint32_t n = number_of[r];
    sum.tc = sum.tc + tc_of[n];
    if (marked[n]) sum.observed = sum.observed + whole(1);
  }
}

// While every TC reached is whole, the sums are 64-bit integers, a dozen
// bytes a run instead of two numbers: the runs are met in no order, and the
// smaller the sums the more of them stay in the caches. Whole numbers add
// as integers until one overflows; then the sums are made again as
// numbers, which carry on past 64 bits as the walk's do.
bool LinkSums::sum_runs_whole(const std::vector<Numeric>& tc_of, const std::vector<std::uint8_t>& marked,
                              const std::vector<std::uint32_t>& number_of) {
  std::vector<std::int64_t> whole_tc(tc_of.size());
  for (std::size_t n = 0; n < tc_of.size(); ++n) whole_tc[n] = tc_of[n].whole;
  std::vector<std::int64_t> tc(sums_.size(), 0);
  std::vector<std::uint32_t> observed(sums_.size(), 0);
  for (std::size_t r = 1; r < run_at_.size(); ++r) {
    const std::uint32_t run = run_at_[r];
    if (run == kNone) continue;
    const std::uint32_t n = number_of[r];
    if (__builtin_add_overflow(tc[run], whole_tc[n], &tc[run])) return false;
    observed[run] += marked[n];
  }
  for (std::size_t c = 0; c < sums_.size(); ++c) sums_[c] = LinkSum{whole(tc[c]), whole(observed[c])};
  return true;
}

std::uint64_t LinkSums::matched_links() const {
  std::uint64_t n = 0;
  for (std::size_t run = 0; run < run_links_.size(); ++run) n += asked_[run] ? run_links_[run] : 0;
  return n;
}

}  // namespace kestrin
