// Errors as values: what failed, named, and the system's reason.
//
// Every operation of the object interface that can fail gives a Result:
// the value, or the Error that stopped it. Nothing prints and nothing ends
// the process; the caller decides.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace oled {

class Error {
  public:
    Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) {}

    // A failed system call on `what` (a path, or a line named by its
    // use): errno's code, and "WHAT: the system's reason".
    static Error from_errno(int number, const std::string& what) {
        const std::error_code code(number, std::generic_category());
        return {code, what + ": " + code.message()};
    }

    const std::error_code& code() const noexcept { return code_; }
    // A sentence that names the path or line and the system's reason, as
    // "/dev/spidev9.9: No such file or directory".
    const std::string& message() const noexcept { return message_; }

  private:
    std::error_code code_;
    std::string message_;
};

// The value of an operation that worked, or the Error of one that failed.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : held_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const noexcept { return held_.index() == 0; }

    T& operator*() & { return std::get<0>(held_); }
    const T& operator*() const& { return std::get<0>(held_); }
    T&& operator*() && { return std::get<0>(std::move(held_)); }
    T* operator->() { return &std::get<0>(held_); }
    const T* operator->() const { return &std::get<0>(held_); }

    // Only for a Result that failed.
    const Error& error() const { return std::get<1>(held_); }

  private:
    std::variant<T, Error> held_;
};

// The result of an operation that gives nothing but can fail.
template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    explicit operator bool() const noexcept { return !error_.has_value(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

} // namespace oled
