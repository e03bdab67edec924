/*
 * Runs the minisign command-line tool to make a key pair and genuine signatures for tests; the
 * constructor writes both keys into dir_, where the other methods find them.
 */
#include "minisign_signer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace quorvane::updates::testing {

MinisignSigner::MinisignSigner() {
    // The -W option creates the key without a password, so no command here waits for a prompt.
    const int status = run_command("minisign -G -W -p " + shell_quote((dir_ / "key.pub").string()) + " -s " +
                                   shell_quote((dir_ / "key.sec").string()) + " >/dev/null");
    if (status != 0) throw std::runtime_error("minisign -G failed");
}

std::string MinisignSigner::pubkey_file_text() const { return read_file(dir_ / "key.pub"); }

// Encodes the whole key file, comment line included, not just the key.
std::string MinisignSigner::pubkey_base64() const { return encode_base64(pubkey_file_text()); }

std::string MinisignSigner::sign(std::span<const std::uint8_t> package, bool prehashed,
                                 std::string_view trusted_comment) const {
    const auto input = dir_ / "package";
    const auto signature = dir_ / "package.minisig";
    write_file(input, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
    // Calls share the same file names, so an earlier signature is removed first and cannot be
    // returned as the result of this run.
    std::filesystem::remove(signature);
    const int status = run_command(std::string("minisign -S") + (prehashed ? "" : " -l") + " -s " +
                                   shell_quote((dir_ / "key.sec").string()) + " -m " + shell_quote(input.string()) +
                                   " -x " + shell_quote(signature.string()) + " -t " +
                                   shell_quote(trusted_comment) + " >/dev/null");
    if (status != 0) throw std::runtime_error("minisign -S failed");
    return read_file(signature);
}

}  // namespace quorvane::updates::testing
