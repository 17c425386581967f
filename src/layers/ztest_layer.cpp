/*
 * Writes one map layer per pass, giving each location that passes the size filter a colour and a
 * row of asterisks from its z value and expected count. ztest_layer orders the records, then lays
 * out their lines through a callback that runs on several threads and only reads shared state. A
 * record takes one of two routes: integer arithmetic on thousandths when its stored texts allow
 * it, Numeric arithmetic otherwise. Both routes must give the same bytes, so a changed limit or
 * rounding rule belongs in both.
 */
#include "layers/ztest_layer.h"

#include <span>
#include <string>
#include <vector>

#include "layers/stored_number_text.h"
#include "layers/waypoint.h"
#include "stats/size_filter.h"

namespace kestrin {

namespace {

// What differs between the passes; observed_decimals is 1 for fractional observed values and 0 for
// whole counts.
struct LayerFields {
  const char* zscore;
  const char* expected;
  const char* observed;
  const char* index_file;
  const char* index_key;
  const char* output;
  int observed_decimals;
};

// Whether a field's own-form texts are exact thousandths within the
// values ztest_class_thousandths and append_str5_thousandths are made for.
bool thousandths_field(const FieldRef& f) { return f.decimals == 3 && f.width <= 7; }

const LayerFields& fields_of(Pass pass) {
  static const LayerFields fractional{"ZSCORE", "EXPECTED", "OBSERVED", "wordcount", "-wordcount", "ztest.txt", 1};
  static const LayerFields whole_counts{"IZSCORE", "IEXP", "IOBS", "iwordc", "-iwordc", "iztest.txt", 0};
  return pass == Pass::Fractional ? fractional : whole_counts;
}

}  // namespace

// The limit on expected is inclusive and the one on z strict: z = 1.96 with expected 5 gives
// LightGreen at level 0. A z of 0 matches no branch and stays Grey.
ZClass ztest_class(const Numeric& z, const Numeric& expected) {
  const Numeric zero = whole(0);
  const Numeric bound = decimal(1.96, 2);
  const bool tested = expected >= whole(5);
  ZClass c{"Grey", 0};
  if (z > bound && tested) {
    c = {"DarkGreen", 1};
  } else if (z > zero && !tested) {
    c = {"LimeGreen", 0};
  } else if (z > zero && z <= bound && tested) {
    c = {"LightGreen", 0};
  } else if (z < -bound && tested) {
    c = {"DarkRed", 1};
  } else if (z < zero && !tested) {
    c = {"OrangeRed", 0};
  } else if (z >= -bound && z < zero && tested) {
    c = {"Orange", 0};
  }
  // These raise the level and leave the colour alone. The higher limit comes second so that it
  // overrides: z = -3.5 with expected 8 goes from 1 to 2 to 3 and stays DarkRed.
  if (abs(z) > decimal(2.576, 3) && tested) c.level = 2;
  if (abs(z) > decimal(3.29, 2) && tested) c.level = 3;
  return c;
}

// Must branch exactly as ztest_class does, since neighbouring lines of a layer may come from
// either. For example, 1961 and 5000 give DarkGreen at level 1, while 1960 and 5000 give
// LightGreen.
ZClass ztest_class_thousandths(std::int64_t z, std::int64_t expected) {
  constexpr std::int64_t bound = 1960;
  const bool tested = expected >= 5000;
  ZClass c{"Grey", 0};
  if (z > bound && tested) {
    c = {"DarkGreen", 1};
  } else if (z > 0 && !tested) {
    c = {"LimeGreen", 0};
  } else if (z > 0 && z <= bound && tested) {
    c = {"LightGreen", 0};
  } else if (z < -bound && tested) {
    c = {"DarkRed", 1};
  } else if (z < 0 && !tested) {
    c = {"OrangeRed", 0};
  } else if (z >= -bound && z < 0 && tested) {
    c = {"Orange", 0};
  }
  const std::int64_t magnitude = z < 0 ? -z : z;
  // Strict like the Numeric limits: 2576 stays at level 1, 2577 reaches level 2.
  if (magnitude > 2576 && tested) c.level = 2;
  if (magnitude > 3290 && tested) c.level = 3;
  return c;
}

void append_str5_thousandths(std::string& out, std::int64_t x, int decimals) {
  // Halves away from zero on the decimal digits, as STR rounds these values.
  const std::int64_t magnitude = x < 0 ? -x : x;
  const std::int64_t step = decimals == 1 ? 100 : 1000;
  // Adding half a step before the truncating division does the rounding: -1250 with one decimal
  // gives (1250 + 50) / 100 = 13, shown as -1.3.
  const std::int64_t q = (magnitude + step / 2) / step;  // in tenths or units
  const std::int64_t before = decimals == 1 ? q / 10 : q;
  char digits[24];
  std::size_t n = 0;
  std::int64_t w = before;
  // Digits come out lowest first and are appended in reverse below. The body runs at least once,
  // so a value under one still gets its leading 0.
  do {
    digits[n++] = static_cast<char>('0' + w % 10);
    w /= 10;
  } while (w > 0);
  // The sign depends on the rounded value: -40 with one decimal rounds to 0 and shows 0.0, without
  // a minus.
  const bool minus = x < 0 && q != 0;
  // Counted after rounding, which can add a digit: 999949 fits as 999.9, but 999950 becomes
  // 1000.0, six positions, and gives five asterisks.
  const std::size_t positions = (minus ? 1 : 0) + n + (decimals == 1 ? 2 : 0);
  if (positions > 5) {
    out.append(5, '*');
    return;
  }
  if (minus) out += '-';
  while (n > 0) out += digits[--n];
  if (decimals == 1) {
    out += '.';
    out += static_cast<char>('0' + q % 10);
  }
}

namespace {

// The description after "N of patents = ", appended to d.
void append_description_tail(std::string& d, const Numeric& vperc, const Numeric& observed, const Numeric& expected,
                             int level, Pass pass) {
  d += "; top-" + ltrim(str(vperc)) + "% (obs/exp)=(";
  d += ltrim(str(observed, 5, fields_of(pass).observed_decimals));
  d += '/';
  d += ltrim(str(expected, 5, 1));
  d += ')';
  d += std::string(static_cast<std::size_t>(level), '*');
}

}  // namespace

std::string ztest_description(const Numeric& patcount, const Numeric& vperc, const Numeric& observed,
                              const Numeric& expected, int level, Pass pass) {
  std::string d = "N of patents = " + count_text(patcount);
  append_description_tail(d, vperc, observed, expected, level, pass);
  return d;
}

void ztest_layer(Run& run, Pass pass) {
  const LayerFields& f = fields_of(pass);
  set_size_filter(run);
  Table& locations = run.areas.in_use("DBGOTOP");
  const SizeTest keep(run, locations);
  std::uint64_t towns = 0;
  write_layer_file(run, f.output, [&] {
    // Built inside the body, after the header line is emitted and before the order is read below.
    run.areas.create_index(f.index_file, f.index_key);
    std::vector<std::uint32_t> in_record_order;
    std::span<const std::uint32_t> records;
    if (const Order* order = locations.order()) {
      records = order->records();
    } else {  // no index after "Default": in record order
      in_record_order.resize(locations.reccount());
      for (std::uint32_t r = 1; r <= locations.reccount(); ++r) in_record_order[r - 1] = r;
      records = in_record_order;
    }
    // The fields resolved as the walk meets them at its first location.
    std::size_t first = 0;
    while (first < records.size() && !keep(locations.record(records[first]))) ++first;
    // With no record kept, no field is resolved and towns stays 0.
    if (first < records.size()) {
      const FieldRef expected = locations.number_ref(f.expected, "FIELDGET");
      const FieldRef zscore = locations.number_ref(f.zscore, "FIELDGET");
      const WaypointFields w(locations);
      const FieldRef observed = locations.number_ref(f.observed, "FIELDGET");
      const bool short_fields = thousandths_field(expected) && thousandths_field(zscore) && thousandths_field(observed);
      // VPERC is the same for every line, so this piece is laid out once and only read by the
      // threads.
      const std::string head = "; top-" + ltrim(str(run.vperc)) + "% (obs/exp)=(";
      towns = emit_record_lines(run, locations, records.subspan(first),
                                [&](const Record& here, std::string& line) {
                                  // Only the records before first are known to fail, so each later
                                  // one is tested here; false leaves it out of the count.
                                  if (!keep(here)) return false;
                                  std::string desc = "N of patents = ";
                                  if (short_fields) {
                                    const auto e = own_form_units(here.text(expected), 3);
                                    const auto z = own_form_units(here.text(zscore), 3);
                                    const auto o = own_form_units(here.text(observed), 3);
                                    // If one text is not in its own form, the record falls through
                                    // to the Numeric route. Nothing has been added to desc yet, so
                                    // its opening words are not doubled.
                                    if (e && z && o) {
                                      const ZClass cls = ztest_class_thousandths(*z, *e);
                                      append_count_text(desc, here, w.patcount);
                                      desc += head;
                                      append_str5_thousandths(desc, *o, f.observed_decimals);
                                      desc += '/';
                                      append_str5_thousandths(desc, *e, 1);
                                      desc += ')';
                                      desc.append(static_cast<std::size_t>(cls.level), '*');
                                      append_waypoint_line(line, here, w, desc, cls.colour);
                                      return true;
                                    }
                                  }
                                  const Numeric e = here.number(expected);
                                  const ZClass cls = ztest_class(here.number(zscore), e);
                                  append_count_text(desc, here, w.patcount);
                                  append_description_tail(desc, run.vperc, here.number(observed), e, cls.level, pass);
                                  append_waypoint_line(line, here, w, desc, cls.colour);
                                  return true;
                                });
    }
    if (towns == 0)
      locations.go_top();  // finds none: the end position, bof() true
    else
      locations.go_end();
  });
  run.summary.layers.emplace_back(f.output, towns);
}

}  // namespace kestrin
