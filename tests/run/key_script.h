// Keys written as text for the console tests: plain characters stand for
// themselves, names in braces for the other keys ("5{Enter}{Right}3").
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doubles/memory_console.h"
#include "run/console.h"

namespace kestrin {

// Keys in failure messages: "Char 'a'", "Key 5".
inline void PrintTo(const Key& k, std::ostream* os) {
  if (k.code == KeyCode::Char)
    *os << "Char '" << static_cast<char>(k.ch) << "'";
  else
    *os << "Key " << static_cast<int>(k.code);
}

}  // namespace kestrin

namespace kestrin::test {

// Scans left to right, one key per plain byte or braced name. An unclosed or unknown name throws,
// so a typo fails the test instead of feeding wrong keys. There is no escape for an opening brace;
// a closing brace outside a name is a plain character.
inline std::vector<Key> key_script(std::string_view script) {
  static const std::vector<std::pair<std::string_view, KeyCode>> names = {
      {"Enter", KeyCode::Enter},       {"Esc", KeyCode::Esc},           {"Tab", KeyCode::Tab},
      {"ShiftTab", KeyCode::ShiftTab}, {"Up", KeyCode::Up},             {"Down", KeyCode::Down},
      {"Left", KeyCode::Left},         {"Right", KeyCode::Right},       {"Home", KeyCode::Home},
      {"End", KeyCode::End},           {"CtrlHome", KeyCode::CtrlHome}, {"CtrlLeft", KeyCode::CtrlLeft},
      {"CtrlRight", KeyCode::CtrlRight}, {"PgUp", KeyCode::PageUp},     {"PgDn", KeyCode::PageDown},
      {"CtrlW", KeyCode::CtrlW},       {"CtrlT", KeyCode::CtrlT},       {"CtrlY", KeyCode::CtrlY},
      {"CtrlU", KeyCode::CtrlU},       {"CtrlBS", KeyCode::CtrlBackspace}, {"BS", KeyCode::Backspace},
      {"Del", KeyCode::Del},           {"Ins", KeyCode::Ins},           {"Other", KeyCode::Other},
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      // The cast keeps a high byte such as \xE9 at 233; where char is signed it would otherwise be
      // negative.
      keys.push_back(char_key(static_cast<unsigned char>(script[i])));
      continue;
    }
    std::size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
    // In "5{Enter}" the brace is at i = 1 and close is 7, so the name is the 5 characters from
    // index 2.
    std::string_view name = script.substr(i + 1, close - i - 1);
    bool found = false;
    for (const auto& [n, code] : names) {
      if (n == name) {
        keys.push_back(key(code));
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("unknown key name: " + std::string(name));
    // Stops on the closing brace; the loop's ++i then steps past it.
    i = close;
  }
  return keys;
}

inline void feed_script(MemoryConsole& con, std::string_view script) {
  // The whole script is turned into keys before the first one is fed, so a bad script throws with
  // the console untouched.
  for (const Key& k : key_script(script)) con.feed(k);
}

}  // namespace kestrin::test
