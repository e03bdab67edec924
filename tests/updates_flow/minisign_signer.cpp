/*
 * Produces real signatures for tests by running the minisign command, which therefore has to be on
 * the PATH. The constructor makes a temporary folder and a key pair in it; signing writes the
 * package beside the keys, runs the command and reads back the signature file. Keys and signatures
 * leave as base64 of the whole file, and a failing step throws.
 */
#include "minisign_signer.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace quorvane::updates::testing {

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The folder is ours (mkdtemp), so quoting its path is enough for the shell.
void run(const std::string& command) {
    // Empty input keeps the command from waiting at a prompt; a nonzero result covers both a
    // failed command and one that could not start.
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
    // Four characters for every three bytes begun, plus the terminating zero that EVP_EncodeBlock
    // writes. Five bytes need 4 * 2 + 1 = 9, and the returned length is 8, without the zero.
    std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    return {reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length)};
}

MinisignSigner::MinisignSigner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-flow-signer-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    // -W creates the key without a password, so signing never asks for one.
    run("minisign -G -W -p '" + (folder_ / "key.pub").string() + "' -s '" + (folder_ / "key.sec").string() +
        "'");
}

MinisignSigner::~MinisignSigner() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string MinisignSigner::public_key_base64() const {
    return base64_encode(read_file(folder_ / "key.pub"));
}

std::string MinisignSigner::sign_base64(const std::string& package) const {
    // The file names are the same for every call, so calls on one signer must not overlap.
    const auto package_path = folder_ / "package";
    write_file(package_path, package);
    run("minisign -S -s '" + (folder_ / "key.sec").string() + "' -m '" + package_path.string() + "'");
    return base64_encode(read_file(folder_ / "package.minisig"));
}

}  // namespace quorvane::updates::testing
