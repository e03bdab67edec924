// Reads page files, puts the service host into them, compresses each with
// Brotli and writes a C++ source that defines the asset table function.
//
//   quorvane_embed_assets --output <file.cpp> --function <[ns::]name>
//                         --service-host <host> <file>...
//
// Each file is keyed "/" + its file name. The output is written to a
// temporary file and renamed, so a failed run never leaves a half-written
// source that the build would take as up to date.

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kHostPlaceholder = "@QUORVANE_SERVICE_HOST@";

struct Options {
    std::filesystem::path output;
    std::string function;
    std::string service_host;
    std::vector<std::filesystem::path> files;
};

struct Asset {
    std::string key;
    std::vector<std::uint8_t> compressed;
};

// The error is text for the user: helpers pass it up unchanged and main prints it.
template <class T>
using Result = std::expected<T, std::string>;

// Sorts arguments into options and page files, which may be mixed in any order. An option given
// twice keeps its last value.
Result<Options> parse_arguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument and advances the loop's own index, so the value is not then read
        // as a file. It is taken whatever it looks like: in "--output --function", the output is
        // named "--function".
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= argc) {
                return std::unexpected(std::string(arg) + " needs a value");
            }
            return std::string(argv[++i]);
        };
        if (arg == "--output" || arg == "--function" || arg == "--service-host") {
            auto v = value();
            if (!v) {
                return std::unexpected(v.error());
            }
            if (arg == "--output") {
                options.output = *v;
            } else if (arg == "--function") {
                options.function = *v;
            } else {
                options.service_host = *v;
            }
        } else if (arg.starts_with("--")) {
            return std::unexpected("unknown option " + std::string(arg));
        } else {
            // Only a leading "--" marks an option, so an argument such as "-x" counts as a file.
            options.files.emplace_back(arg);
        }
    }
    // An option given an empty value counts as missing, the same as one left out.
    if (options.output.empty() || options.function.empty() || options.service_host.empty() ||
        options.files.empty()) {
        return std::unexpected(
            std::string("usage: quorvane_embed_assets --output <file.cpp> --function <name> --service-host "
                        "<host> <file>..."));
    }
    return options;
}

// The name is pasted into generated C++, so only ASCII letters, digits and underscores pass, with
// no digit in front: "page2" is accepted, "2page" is not.
bool is_identifier(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The host lands inside an HTML attribute value; anything beyond host name
// characters (and a port) would change the markup rather than the address.
bool is_plain_host(std::string_view host) {
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) {
            return false;
        }
    }
    // The loop accepts an empty host because it has nothing to check, so emptiness is refused
    // here.
    return !host.empty();
}

// Splits "a::b::name" into the namespace "a::b" and the name.
Result<std::pair<std::string, std::string>> split_function_name(const std::string& qualified) {
    // In "a::b::name" the last separator is at 4, so the namespace is "a::b" and the name starts
    // at 6. Without a separator the namespace is empty and the function is generated at global
    // scope.
    const auto last = qualified.rfind("::");
    std::string ns = last == std::string::npos ? std::string() : qualified.substr(0, last);
    std::string name = last == std::string::npos ? qualified : qualified.substr(last + 2);
    if (!is_identifier(name)) {
        return std::unexpected("not a function name: " + qualified);
    }
    std::string_view rest = ns;
    // Checks the namespace from the left. For "a::b" the first turn checks "a" and leaves "b"; the
    // second finds no separator, so substr takes all that is left and the loop ends.
    while (!rest.empty()) {
        const auto sep = rest.find("::");
        if (!is_identifier(rest.substr(0, sep))) {
            return std::unexpected("not a namespace: " + ns);
        }
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 2);
    }
    return std::pair{std::move(ns), std::move(name)};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    // Binary mode keeps line endings as they are, so the embedded page has the same bytes on each
    // platform apart from the host.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string substitute_host(std::string text, std::string_view host) {
    // The search resumes behind the inserted host, so inserted text is not scanned again. With a
    // 9-character host put in at 5, it goes on from 14. Text without the placeholder comes back
    // unchanged.
    for (auto at = text.find(kHostPlaceholder); at != std::string::npos;
         at = text.find(kHostPlaceholder, at + host.size())) {
        text.replace(at, kHostPlaceholder.size(), host);
    }
    return text;
}

Result<std::vector<std::uint8_t>> compress(std::string_view data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    // Goes in as the room available and comes back as the number of bytes written.
    std::size_t size = out.size();
    const bool ok =
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                              reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data());
    if (!ok) {
        return std::unexpected(std::string("Brotli compression failed"));
    }
    // The unused tail must go, because every byte of this vector is written into the generated
    // array.
    out.resize(size);
    return out;
}

// Builds the whole source in memory: first one array per asset, then the function that lists them.
// The index ties them together, so entry 3 refers to asset_3 and both loops must run over the same
// order.
std::string render_source(const std::vector<Asset>& assets, const std::string& ns, const std::string& name) {
    std::ostringstream src;
    src << "// Generated by quorvane_embed_assets; edit the page sources instead.\n"
        << "#include <shell/assets.hpp>\n\n"
        << "#include <cstdint>\n#include <span>\n#include <vector>\n\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // The arrays are static at file scope, so the spans returned by the generated function
        // stay valid after it returns.
        src << "static const unsigned char asset_" << i << "[] = {";
        const auto& bytes = assets[i].compressed;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            // Starts a new line before bytes 0, 16, 32 and so on. The cast makes the stream print
            // a number; a plain uint8_t would come out as a character.
            src << (b % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[b]) << ',';
        }
        src << "\n};\n\n";
    }
    if (!ns.empty()) {
        src << "namespace " << ns << " {\n\n";
    }
    src << "std::vector<shell::AssetEntry> " << name << "() {\n    return {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        src << "        {\"" << assets[i].key << "\", std::span<const std::uint8_t>(asset_" << i
            << ", sizeof asset_" << i << ")},\n";
    }
    src << "    };\n}\n";
    if (!ns.empty()) {
        src << "\n}  // namespace " << ns << "\n";
    }
    return src.str();
}

Result<void> write_atomically(const std::filesystem::path& target, const std::string& content) {
    std::filesystem::path temporary = target;
    // The temporary file sits beside the target, so the rename stays within one folder and need
    // not cross file systems.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush is part of the check because a buffered write may fail only when its data
        // reaches the file. The stream is closed at the end of this block, before the rename.
        if (!out || !out.write(content.data(), static_cast<std::streamsize>(content.size())) ||
            !out.flush()) {
            return std::unexpected("cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        return std::unexpected("cannot rename " + temporary.string() + ": " + ec.message());
    }
    return {};
}

// Checks the host and function name before reading any page, and writes only after every page has
// been compressed. A failure before that leaves an existing output file untouched.
Result<void> run(const Options& options) {
    if (!is_plain_host(options.service_host)) {
        return std::unexpected("service host is not a plain host name: " + options.service_host);
    }
    auto function = split_function_name(options.function);
    if (!function) {
        return std::unexpected(function.error());
    }

    std::vector<Asset> assets;
    std::set<std::string> keys;
    for (const auto& file : options.files) {
        // Folders are dropped from the key, so "a/index.html" and "b/index.html" both become
        // "/index.html" and the second is refused.
        const std::string key = "/" + file.filename().string();
        // Key characters end up inside a C++ string literal.
        if (key.find_first_of("\"\\\n") != std::string::npos || !keys.insert(key).second) {
            return std::unexpected("unusable or duplicate asset name: " + file.string());
        }
        auto content = read_file(file);
        if (!content) {
            return std::unexpected(content.error());
        }
        // The host goes in before compression, since the placeholder could not be found in the
        // compressed bytes.
        auto compressed = compress(substitute_host(std::move(*content), options.service_host));
        if (!compressed) {
            return std::unexpected(compressed.error());
        }
        assets.push_back({key, std::move(*compressed)});
    }
    return write_atomically(options.output, render_source(assets, function->first, function->second));
}

}  // namespace

// Exit status 2 means the command line was not understood; 1 means the work itself failed, which
// includes a refused host or function name.
int main(int argc, char** argv) {
    auto options = parse_arguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "quorvane_embed_assets: %s\n", options.error().c_str());
        return 2;
    }
    if (auto done = run(*options); !done) {
        std::fprintf(stderr, "quorvane_embed_assets: %s\n", done.error().c_str());
        return 1;
    }
    return 0;
}
