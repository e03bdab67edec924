// print_arguments <output file> [arguments...]: writes the arguments after
// the output file, as the platform layer reads them, NUL-terminated UTF-8.
// Takes the C runtime's ANSI argv on purpose: the platform layer must not
// use it.
#include <shell/platform.hpp>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    const auto arguments = shell::platform::program_arguments(argc, argv);
    if (arguments.size() < 2) return 2;
    const std::u8string name(arguments[1].begin(), arguments[1].end());
    std::ofstream out(std::filesystem::path(name), std::ios::binary);
    for (std::size_t i = 2; i < arguments.size(); ++i) out.write(arguments[i].c_str(), arguments[i].size() + 1);
    out.close();
    return out ? 0 : 3;
}
