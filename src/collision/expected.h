#pragma once
// A value or the message of a failure that the caller reports with its own context.
#include <string>
#include <utility>
#include <variant>

namespace corvane {

template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    static Expected failure(std::string message) { return Expected(std::move(message), 0); }

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& value() const { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const std::string& error() const { return std::get<1>(state_); }

private:
    Expected(std::string message, int) : state_(std::in_place_index<1>, std::move(message)) {}
    std::variant<T, std::string> state_;
};

} // namespace corvane
