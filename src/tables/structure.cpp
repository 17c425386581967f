/*
 * Converts between field definitions and the records of a structure table, and checks a list of
 * definitions against the format's limits. Reading a record does not judge it:
 * field_from_structure() passes impossible widths and types on, and structure_problem() has to be
 * called before the fields are used to make a table.
 */
#include "tables/structure.h"

#include <cmath>

namespace kestrin {

namespace {

constexpr std::size_t kMaxName = 10;

// NaN fails the comparison too, so the cast never meets a value int cannot hold. The -1 is below
// the widths and decimals that structure_problem() admits.
int whole_of(const Numeric& x) {
  double v = x.value();
  if (!(v > -1e6 && v < 1e6)) return -1;  // far out of every range
  return static_cast<int>(std::trunc(v));
}

std::string padded(std::string_view s, std::size_t w) {
  std::string r(s.substr(0, w));
  r.resize(w, ' ');
  return r;
}

std::string number_text(int v, int w) {
  // Stars fill the field when field_text() gives no text, so the record keeps its length.
  std::optional<std::string> t = field_text(whole(v), w, 0);
  return t ? *t : std::string(static_cast<std::size_t>(w), '*');
}

}  // namespace

const std::vector<FieldDef>& structure_table_fields() {
  static const std::vector<FieldDef> fields{
      {"FIELD_NAME", 'C', 10, 0},
      {"FIELD_TYPE", 'C', 1, 0},
      {"FIELD_LEN", 'N', 3, 0},
      {"FIELD_DEC", 'N', 3, 0},
  };
  return fields;
}

FieldDef field_from_structure(std::string_view name, std::string_view type, const Numeric& len,
                              const Numeric& dec) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  FieldDef f;
  f.name.assign(name.substr(0, kMaxName));
  for (char& c : f.name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  char t = type.empty() ? ' ' : type.front();
  f.type = t >= 'a' && t <= 'z' ? static_cast<char>(t - 'a' + 'A') : t;
  f.width = whole_of(len);
  f.decimals = whole_of(dec);
  if (f.type == 'C') {
    // A length of 44 with decimals 1 gives 300. Length 0 is let through because 512 is stored as 0
    // and 2; a negative one stays negative and is refused later.
    if (f.decimals > 0 && f.width >= 0) f.width += 256 * f.decimals;
    f.decimals = 0;
  } else if (f.type == 'D') {
    f.width = 8;
    f.decimals = 0;
  } else if (f.type == 'L') {
    f.width = 1;
    f.decimals = 0;
  }
  return f;
}

std::optional<std::string> structure_problem(const std::vector<FieldDef>& fields) {
  if (fields.empty()) return "no fields";
  if (fields.size() > static_cast<std::size_t>(DbfFile::kMaxFields)) return "more than 2046 fields";
  // Starts at 1 for the flag byte.
  long record = 1;
  for (const FieldDef& f : fields) {
    if (f.name.empty()) return "a field without a name";
    if (f.name.size() > kMaxName) return "field name " + f.name + " longer than 10 characters";
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > DbfFile::kMaxRecordLength - 1) return "width of " + f.name;
        break;
      case 'N':
      case 'F':
        if (f.width < 1 || f.width > 255) return "width of " + f.name;
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals >= f.width)) return "decimals of " + f.name;
        break;
      case 'D':
      case 'L':
        break;
      default:
        return "type of " + f.name;
    }
    record += f.width;
  }
  if (record > DbfFile::kMaxRecordLength) return "record longer than 65535 bytes";
  return std::nullopt;
}

std::string structure_record(const FieldDef& f) {
  int len = f.width;
  int dec = f.decimals;
  // A width of 255 still fits the three digits and is written as it is; 300 becomes 44 and 1.
  if (f.type == 'C' && f.width > 255) {
    len = f.width % 256;
    dec = f.width / 256;
  }
  std::string r = " ";
  r += padded(f.name, 10);
  r += f.type;
  r += number_text(len, 3);
  r += number_text(dec, 3);
  return r;
}

}  // namespace kestrin
