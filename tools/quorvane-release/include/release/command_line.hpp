#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane::release {

// One subcommand's arguments: options that take a value (given as
// "--name value" or "--name=value"), flags, and the remaining operands.
struct ParsedArguments {
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> repeated;  // in the order given
    std::set<std::string> flags;
    std::vector<std::string> operands;

    const std::string* value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.contains(name); }
};

// The options one subcommand accepts, by their long forms.
struct AcceptedOptions {
    std::map<std::string, std::string> aliases;  // short form -> long form, e.g. "-s" -> "--secret-key"
    std::set<std::string> valued;                // long forms that take a value
    std::set<std::string> flags;                 // long forms that do not
    std::set<std::string> repeatable;            // long forms that take a value each time they appear
};

std::expected<ParsedArguments, std::string> parse_arguments(const std::vector<std::string>& arguments,
                                                            const AcceptedOptions& accepted);

// Runs the release tool on the arguments after the program name and returns
// the process exit status; messages go to standard error, results to
// standard output.
int run_release_tool(const std::vector<std::string>& arguments);

}  // namespace quorvane::release
