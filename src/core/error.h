#pragma once
// Errors are values that carry one message; no caller inspects the cause.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vantomel {

struct Error {
    std::string message;
};

// Success, or the error that stopped an operation. It has no truth value
// of its own, so that a test of it always says which it means.
class [[nodiscard]] Status {
  public:
    Status() = default;  // success
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

// A result or the error that prevented it.
template <class T>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : v_(std::move(value)) {}
    Expected(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

}  // namespace vantomel
