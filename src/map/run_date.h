// The date a map page gives its run: the time the layer files were last
// written, as local "YYYY-MM-DD HH:MM".
#pragma once

#include <ctime>
#include <string>

namespace kestrin::map {

std::string date_text(std::time_t when);

}  // namespace kestrin::map
