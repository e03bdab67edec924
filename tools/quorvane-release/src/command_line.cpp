/*
 * Sorts command-line strings into operands, flags, single values and repeated values, guided by
 * the option names the caller accepts. parse_arguments goes once from left to right and stops at
 * the first error, so a caller gets a complete result or a message. ParsedArguments::value then
 * looks up single values and gives null for an absent option.
 */
#include "release/command_line.hpp"

namespace quorvane::release {

const std::string* ParsedArguments::value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

std::expected<ParsedArguments, std::string> parse_arguments(const std::vector<std::string>& arguments,
                                                            const AcceptedOptions& accepted) {
    ParsedArguments parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        std::optional<std::string> inline_value;
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            // Only the first equals sign splits, so --set=a=b gives the name --set and the value
            // a=b; with a single dash, -s=a is looked up whole.
            inline_value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        // Resolved before the lookups, so an alias and its full name count as one option in the
        // duplicate check below.
        if (const auto alias = accepted.aliases.find(argument); alias != accepted.aliases.end())
            argument = alias->second;
        if (accepted.flags.contains(argument)) {
            if (inline_value) return std::unexpected("option " + argument + " takes no value");
            parsed.flags.insert(argument);
        } else if (accepted.valued.contains(argument) || accepted.repeatable.contains(argument)) {
            if (!inline_value) {
                if (i + 1 >= arguments.size())
                    return std::unexpected("option " + argument + " needs a value");
                // The next argument is taken as it stands, even if it begins with a dash, and the
                // index moves past it.
                inline_value = arguments[++i];
            }
            if (accepted.repeatable.contains(argument)) {
                parsed.repeated[argument].push_back(*inline_value);
                continue;
            }
            if (parsed.values.contains(argument))
                return std::unexpected("option " + argument + " is given twice");
            parsed.values[argument] = *inline_value;
        } else {
            return std::unexpected("unknown option " + argument);
        }
    }
    return parsed;
}

}  // namespace quorvane::release
