/*
 * Turns a time stamp into the page's date text, in the time zone of the machine that runs it.
 */
#include "map/run_date.h"

#include "base/numeric.h"

namespace kestrin::map {

namespace {

// n in `width` digits with leading zeros.
std::string digits(int n, int width) {
  // str pads with blanks: 7 in width 2 comes as " 7" and leaves as "07".
  std::string s = str(whole(n), width);
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

}  // namespace

std::string date_text(std::time_t when) {
  std::tm t{};
  if (::localtime_r(&when, &t) == nullptr) return "";
  return digits(t.tm_year + 1900, 4) + "-" + digits(t.tm_mon + 1, 2) + "-" + digits(t.tm_mday, 2) + " " +
         digits(t.tm_hour, 2) + ":" + digits(t.tm_min, 2);
}

}  // namespace kestrin::map
