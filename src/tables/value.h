// The value of a table field: a text (C fields, full padded width) or a
// Numeric (N fields).
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "base/numeric.h"

namespace kestrin {

class Value {
 public:
  Value() : v_(std::string()) {}
  Value(std::string text) : v_(std::move(text)) {}          // NOLINT: implicit on purpose
  Value(const char* text) : v_(std::string(text)) {}        // NOLINT
  Value(const Numeric& number) : v_(number) {}               // NOLINT

  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_number() const { return std::holds_alternative<Numeric>(v_); }
  // Precondition: the matching kind.
  const std::string& text() const { return std::get<std::string>(v_); }
  const Numeric& number() const { return std::get<Numeric>(v_); }

 private:
  std::variant<std::string, Numeric> v_;
};

}  // namespace kestrin
