// Error values instead of exceptions across module boundaries: a short
// lower-case message, often "step: cause".
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillmere {

// A type of its own, so that a Result<std::string> can tell a failure message from a successful
// text.
struct Error {
  std::string message;
};

inline Error makeError(std::string msg) { return Error{std::move(msg)}; }

template <class T>
class Result {
 public:
  // Implicit, like the Error constructor below, so a function can return a plain value or
  // makeError(...) directly. The alternative is chosen by index: 0 is success, which ok() relies
  // on.
  Result(T v) : v_(std::in_place_index<0>, std::move(v)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // For failures only: on success std::get throws std::bad_variant_access, just as value() does on
  // a failure.
  const std::string& error() const { return std::get<1>(v_).message; }
  Error takeError() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Status: success, or an error message.
class Status {
 public:
  Status() = default;
  Status(Error e) : err_(std::move(e.message)) {}
  static Status Ok() { return Status(); }
  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Call only when ok() is false: on success the optional is empty and must not be dereferenced.
  const std::string& error() const { return *err_; }

 private:
  std::optional<std::string> err_;
};

}  // namespace quillmere
