#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qualmor {

// A failure carries exactly the text that reaches the caller (a host command's
// rejection, a log line) and, for the failures the pages tell apart, a stable
// code beside it (core/host_errors.hpp), so that no page has to parse the
// text; empty when there is none.
struct Error {
  std::string text;
  std::string code = {};
};

// Either a value or an error text. Small on purpose: std::expected is C++23.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const std::string& error() const { return std::get<Error>(state_).text; }
  // The whole failure, its code included, to pass on unchanged.
  const Error& failure() const { return std::get<Error>(state_); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() {
  return Unit{};
}

}  // namespace qualmor
