#include "updates/install/installer_command.hpp"

#include "updates/signature/utf8.hpp"

namespace quorvane::updates {
namespace {

std::vector<std::string> nsis_switches(shell::InstallMode mode) {
    switch (mode) {
        case shell::InstallMode::BasicUi:
            return {};
        case shell::InstallMode::Quiet:
            return {"/S", "/R"};
        case shell::InstallMode::Passive:
            return {"/P", "/R"};
    }
    return {};
}

std::string windows_installer_switch(shell::InstallMode mode) {
    switch (mode) {
        case shell::InstallMode::BasicUi:
            return "/qb+";
        case shell::InstallMode::Quiet:
            return "/quiet";
        case shell::InstallMode::Passive:
            return "/passive";
    }
    return "/passive";
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += parts[i];
    }
    return joined;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

std::string escape_nsis_argument(std::string_view raw) {
    const std::string argument = to_utf8_lossy(raw);
    const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string::npos;
    std::string out = enclose ? "\"" : "";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    if (enclose) {
        out.append(2 * backslashes, '\\');
        out += '"';
    } else {
        out.append(backslashes, '\\');
    }
    return out;
}

bool nsis_would_misread(std::string_view raw) {
    const std::string argument = to_utf8_lossy(raw);
    if (argument.find('"') != std::string::npos) return true;
    return argument.starts_with('/') && argument.find_first_of(" \t") != std::string::npos;
}

std::string escape_windows_installer_argument(std::string_view raw) {
    const std::string argument = to_utf8_lossy(raw);
    if (argument.empty()) return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string::npos) return argument;

    std::string doubled;
    for (char c : argument) {
        if (c == '"')
            doubled += "\"\"\"\"";
        else
            doubled += c;
    }
    const std::size_t equals = doubled.find('=');
    if (doubled.starts_with('-') && equals != std::string::npos)
        return doubled.substr(0, equals) + "=\"\"" + doubled.substr(equals + 1) + "\"\"";
    return "\"\"" + doubled + "\"\"";
}

InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   shell::InstallMode mode, const std::vector<std::string>& installer_args,
                                   const std::vector<std::string>& launch_args,
                                   const std::optional<std::string>& systemroot) {
    const auto handed_on_begin = launch_args.empty() ? launch_args.end() : launch_args.begin() + 1;
    std::vector<std::string> parameters;

    if (kind == InstallerKind::Nsis) {
        parameters = nsis_switches(mode);
        parameters.push_back("/UPDATE");
        parameters.push_back("/ARGS");
        std::vector<std::size_t> withheld;
        for (auto it = handed_on_begin; it != launch_args.end(); ++it) {
            if (nsis_would_misread(*it))
                withheld.push_back(static_cast<std::size_t>(it - handed_on_begin) + 1);
            else
                parameters.push_back(escape_nsis_argument(*it));
        }
        parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
        return {path_text(installer), join(parameters), std::move(withheld)};
    }

    std::vector<std::string> handed_on;
    for (auto it = handed_on_begin; it != launch_args.end(); ++it)
        handed_on.push_back(escape_windows_installer_argument(*it));
    parameters = {"/i", "\"" + path_text(installer) + "\"", windows_installer_switch(mode), "/promptrestart"};
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    parameters.push_back("AUTOLAUNCHAPP=True");
    parameters.push_back("LAUNCHAPPARGS=\"" + join(handed_on) + "\"");
    const std::string program = systemroot ? *systemroot + "\\System32\\msiexec.exe" : "msiexec.exe";
    return {program, join(parameters), {}};
}

}  // namespace quorvane::updates
