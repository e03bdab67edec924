#include "updates/download/download_record.hpp"

#include <nlohmann/json.hpp>
#include <shell/platform_files.hpp>
#include <shell/small_file.hpp>

namespace quorvane::updates {
namespace {

constexpr std::uint64_t record_bytes_limit = 64 * 1024;

std::optional<PackageHash> from_hex(const std::string& text) {
    PackageHash hash{};
    // Two digits a byte: a 64-byte BLAKE2b-512 hash needs exactly 128 characters.
    if (text.size() != hash.size() * 2) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        // Lower case only, as to_hex writes it; an upper-case digit makes the whole hash invalid.
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hash.size(); ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return hash;
}

}  // namespace

std::string package_hash_hex(const PackageHash& hash) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : hash) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::optional<DownloadRecord> read_download_record(const std::filesystem::path& file) {
    const auto text = shell::platform::read_small_file(file, record_bytes_limit);
    if (!text) return std::nullopt;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto url = json.find("url");
    const auto validator = json.find("validator");
    const auto length = json.find("length");
    const auto held = json.find("held");
    const auto hash = json.find("held_blake2b");
    if (url == json.end() || !url->is_string() || validator == json.end() || !validator->is_string() ||
        length == json.end() || !(length->is_null() || length->is_number_unsigned()) || held == json.end() ||
        !held->is_number_unsigned() || hash == json.end() || !hash->is_string())
        return std::nullopt;
    const auto held_hash = from_hex(hash->get<std::string>());
    if (!held_hash) return std::nullopt;
    DownloadRecord record;
    record.url = url->get<std::string>();
    record.validator = validator->get<std::string>();
    if (!length->is_null()) record.length = length->get<std::uint64_t>();
    record.held = held->get<std::uint64_t>();
    record.held_hash = *held_hash;
    return record;
}

bool write_download_record(const std::filesystem::path& file, const DownloadRecord& record) {
    nlohmann::json json{{"url", record.url},
                        {"validator", record.validator},
                        {"length", record.length ? nlohmann::json(*record.length) : nlohmann::json(nullptr)},
                        {"held", record.held},
                        {"held_blake2b", package_hash_hex(record.held_hash)}};
    return shell::platform::replace_file_atomically(file, ".new-", json.dump()).has_value();
}

}  // namespace quorvane::updates
