/*
 * Cuts a command-line string into arguments in one pass: blanks separate only outside quotes, and
 * backslashes are special only in front of a quote. The in_argument flag lets "" yield an empty
 * argument while repeated blanks yield none. A quote left open runs to the end of the input.
 */
#include <shell/platform.hpp>

namespace shell::platform {

std::vector<std::string> split_windows_command_line(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    bool quoted = false;

    for (std::size_t at = 0; at < parameters.size();) {
        const char c = parameters[at];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (in_argument) arguments.push_back(std::move(current));
            current.clear();
            in_argument = false;
            ++at;
            continue;
        }
        in_argument = true;

        if (c == '\\') {
            std::size_t run = 0;
            while (at < parameters.size() && parameters[at] == '\\') ++run, ++at;
            if (at < parameters.size() && parameters[at] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote then opens or closes a section.
                current.append(run / 2, '\\');
                if (run % 2 == 1) {
                    current += '"';
                    ++at;
                }
                // With an even run the quote is read as a quote below.
            } else {
                current.append(run, '\\');
            }
            continue;
        }

        if (c == '"') {
            // A doubled quote adds one quote and also ends the quoted section: "a""b c" splits at
            // the blank into a"b and c.
            if (quoted && at + 1 < parameters.size() && parameters[at + 1] == '"') {
                current += '"';
                quoted = false;
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
            continue;
        }

        current += c;
        ++at;
    }
    if (in_argument) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace shell::platform
