/*
 * Makes real minisign keys and signatures for tests by running the `minisign` command, which must
 * be on the PATH. The constructor writes a key pair into the signer's folder; each signature then
 * goes through files in that same folder and is read back as text. The base64 forms wrap the whole
 * text of a key or signature file, comment lines included.
 */
#include <openssl/evp.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/minisign_signer.hpp>
#include <stdexcept>
#include <vector>

namespace quorvane::testing {
namespace {

// Makes one shell word: inside single quotes only the quote itself is special, so it closes the
// string, adds an escaped quote and reopens it. The word it's becomes 'it'\''s'.
std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Input comes from /dev/null, so a command that asks a question gets end of file instead of
// blocking the test. A signal, a non-zero exit or a failed start throws.
void run(const std::string& command) {
    const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    // Four characters for every three bytes begun, plus the NUL that `EVP_EncodeBlock` appends: 4
    // bytes need 4 * 2 + 1 = 9. The returned length leaves the NUL out.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    return {reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length)};
}

MinisignSigner::MinisignSigner() {
    // `-W` makes a key without a password, so signing later needs no prompt.
    run("minisign -G -W -p " + shell_quote((folder_ / "key.pub").string()) + " -s " +
        shell_quote((folder_ / "key.sec").string()));
}

std::string MinisignSigner::pubkey_file_text() const { return read_file(folder_ / "key.pub"); }

std::string MinisignSigner::pubkey_base64() const { return base64_encode(pubkey_file_text()); }

// Every call reuses the same two file names, so calls on one signer must not overlap.
std::string MinisignSigner::sign(std::span<const std::uint8_t> package, bool prehashed,
                                 std::string_view trusted_comment) const {
    const auto input = folder_ / "package";
    const auto signature = folder_ / "package.minisig";
    write_file(input, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    // With the old signature gone, the text read back can only come from this run.
    std::filesystem::remove(signature);
    // `-l` selects the legacy format, which signs the package itself rather than its hash.
    run(std::string("minisign -S") + (prehashed ? "" : " -l") + " -s " +
        shell_quote((folder_ / "key.sec").string()) + " -m " + shell_quote(input.string()) + " -x " +
        shell_quote(signature.string()) + " -t " + shell_quote(trusted_comment));
    return read_file(signature);
}

std::string MinisignSigner::sign_base64(std::string_view package) const {
    return base64_encode(
        sign(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size())));
}

std::string MinisignSigner::sign_release_base64(std::string_view package, std::string_view version) const {
    return base64_encode(
        sign(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()), true,
             release_comment(version)));
}

// The fields are separated by tabs, and the version comes last.
std::string MinisignSigner::release_comment(std::string_view version) {
    return "timestamp:1700000000\tfile:package\tproduct:ru.quorvane.desktop\tplatform:windows-x86_64-nsis"
           "\tversion:" +
           std::string(version);
}

}  // namespace quorvane::testing
