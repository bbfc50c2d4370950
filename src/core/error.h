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

// Success (no value) or the error that stopped an operation.
using Status = std::optional<Error>;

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
