/*
 * Reads a password as one line from standard input. On a terminal it prompts on standard error,
 * turns echo off for the read and asks a second time for a new password; piped input is read once
 * without a prompt.
 */
#include "release/password_prompt.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quorvane::release {

namespace {

std::expected<std::string, std::string> read_line(std::string_view prompt, bool from_terminal) {
    termios saved{};
    const bool hide_echo = from_terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (from_terminal) std::cerr << prompt << std::flush;
    if (hide_echo) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (hide_echo) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The typed Enter was not echoed, so the line break is written here.
        std::cerr << '\n';
    }
    // An empty line passes as an empty password, since getline succeeds on it. The error is for
    // input that ends or fails before any character.
    if (!got && line.empty()) return std::unexpected("no password was given on standard input");
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

}  // namespace

std::expected<std::string, std::string> read_password(PasswordUse use) {
    const bool from_terminal = ::isatty(STDIN_FILENO) == 1;
    auto first = read_line("Password: ", from_terminal);
    if (!first || use == PasswordUse::Existing || !from_terminal) return first;
    auto again = read_line("Password (once more): ", from_terminal);
    if (!again) return again;
    if (*again != *first) return std::unexpected("the two passwords differ");
    return first;
}

}  // namespace quorvane::release
