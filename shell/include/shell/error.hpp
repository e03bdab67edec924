#pragma once

#include <expected>
#include <string>

namespace shell {

// Errors travel as values; the message is meant for a person.
struct Error {
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace shell
