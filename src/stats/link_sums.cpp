#include "stats/link_sums.h"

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
  if (whole_keys) run_cities_ = ByteKeys(static_cast<std::size_t>(city_.width));
  std::string last;  // the CITY of the run, where the keys are shorter than CITY
  std::uint32_t run = kNone;
  for (std::uint32_t p = 0; p < order->size(); ++p) {
    const std::uint32_t r = order->recno_at(p);
    bool same = false;
    if (run == kNone) {
      same = false;
    } else if (whole_keys) {
      same = order->key_at(p) == order->key_at(p - 1);
    } else {
      const std::string_view text = links.record(r).text(city_);
      same = text == last;
      if (!same) last.assign(text);
    }
    if (run == kNone && !whole_keys) last.assign(links.record(r).text(city_));
    if (!same) {
      ++run;
      run_links_.push_back(0);
      if (whole_keys) {
        const std::string_view city = order->key_at(p);
        bool added = false;
        run_cities_.insert(city, added);  // each run a new text: its number is the run's
        if (has_low_byte(city))
          for (std::size_t q = 0; q < city.size(); ++q)
            if (static_cast<unsigned char>(city[q]) < ' ') unreached_.insert(trim(city.substr(0, q)));
      }
    }
    run_at_[r] = run;
    ++run_links_[run];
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

std::vector<std::uint32_t> LinkSums::runs_of(std::span<const std::string> vwords) const {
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
  ByteKeys numbers(static_cast<std::size_t>(nr.width));
  std::vector<std::uint32_t> number_of(static_cast<std::size_t>(records) + 1, 0);
  for (std::uint32_t r = 1; r <= records; ++r) {
    const std::string_view text = links.record(r).text(nr);
    // The links of a patent mostly stand together: the NR of the record
    // before is tried first.
    if (r > 1 && numbers.key(number_of[r - 1]) == text) {
      number_of[r] = number_of[r - 1];
    } else {
      bool added = false;
      number_of[r] = numbers.insert(text, added);
    }
  }
  std::vector<std::string_view> sought(numbers.size());
  for (std::uint32_t n = 0; n < numbers.size(); ++n) sought[n] = numbers.key(n);
  const std::vector<std::uint32_t> target = patents.look_up_texts(sought, "DBSEEK");
  const FieldRef tc = patents.number_ref("TC", "FIELDGET");
  std::vector<Numeric> tc_of(numbers.size());
  std::vector<std::uint8_t> marked(numbers.size());
  bool all_whole = true;
  for (std::uint32_t n = 0; n < numbers.size(); ++n) {
    const Record patent = patents.record(target[n]);
    tc_of[n] = patent.number(tc);
    marked[n] = patent.deleted() ? 1 : 0;
    all_whole = all_whole && tc_of[n].is_whole();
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
