// Verifies a file against a minisign signature file and public key file
// the way the updater does (both files' texts are base64-encoded first), so
// the whole command can be timed against other verifiers:
//   verify_signature_cli <file> <signature file> <public key file>
// Exit status 0 when the signature holds, 1 with the error otherwise.

#include "updates/package/verify_update_signature.hpp"

#include "minisign_texts.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

namespace {

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's bytes as mapped by the system: no copy of a large package.
class MappedFile {
public:
    explicit MappedFile(const char* path) {
        const int fd = ::open(path, O_RDONLY);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            void* address = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            data_ = address == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(address);
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const {
        return data_ == nullptr ? std::span<const std::uint8_t>() : std::span(data_, size_);
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: verify_signature_cli <file> <signature file> <public key file>\n";
        return 2;
    }
    const MappedFile package(argv[1]);
    const auto result = quorvane::updates::verify_update_signature(
        package.bytes(), quorvane::bench::encode_base64(read_text(argv[2])),
        quorvane::bench::encode_base64(read_text(argv[3])));
    if (!result) {
        std::cerr << result.error().text << "\n";
        return 1;
    }
    std::cout << "Signature verified\n";
    return 0;
}
