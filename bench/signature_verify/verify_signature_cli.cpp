// Verifies a file against a minisign signature file and public key file
// the way the updater does (both files' texts are base64-encoded first), so
// the whole command can be timed against other verifiers:
//   verify_signature_cli <file> <signature file> <public key file>
// Exit status 0 when the signature holds, 1 with the error when it does
// not, 2 when a file cannot be read.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

#include "minisign_texts.hpp"
#include "updates/signature/verify_update_signature.hpp"

namespace {

std::string system_error(const char* what, const char* path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::expected<std::string, std::string> read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(system_error("cannot open", path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes as mapped by the system, every page mapped up front.
// Of the ways to hold a whole large file this is the cheapest: reading it
// into fresh heap memory first costs a page fault per 4 KiB and a copy,
// which on a virtual machine take longer than the hash itself.
class MappedFile {
public:
    static std::expected<MappedFile, std::string> open(const char* path) {
        const int fd = ::open(path, O_RDONLY);
        if (fd < 0) return std::unexpected(system_error("cannot open", path));
        MappedFile file;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            auto error = system_error("cannot inspect", path);
            ::close(fd);
            return std::unexpected(error);
        }
        if (info.st_size > 0) {
            const auto size = static_cast<std::size_t>(info.st_size);
            void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (address == MAP_FAILED) {
                auto error = system_error("cannot map", path);
                ::close(fd);
                return std::unexpected(error);
            }
            file.data_ = static_cast<const std::uint8_t*>(address);
            file.size_ = size;
        }
        ::close(fd);
        return file;
    }

    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
    }
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    MappedFile() = default;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: verify_signature_cli <file> <signature file> <public key file>\n";
        return 2;
    }
    const auto package = MappedFile::open(argv[1]);
    const auto signature = read_text(argv[2]);
    const auto pubkey = read_text(argv[3]);
    for (const std::string* error :
         {package ? nullptr : &package.error(), signature ? nullptr : &signature.error(),
          pubkey ? nullptr : &pubkey.error()}) {
        if (error != nullptr) {
            std::cerr << *error << "\n";
            return 2;
        }
    }
    const auto result = quorvane::updates::verify_update_signature(package->bytes(),
                                                                   quorvane::bench::encode_base64(*signature),
                                                                   quorvane::bench::encode_base64(*pubkey));
    if (!result) {
        std::cerr << result.error().text << "\n";
        return 1;
    }
    std::cout << "Signature verified\n";
    return 0;
}
