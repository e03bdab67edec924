// Puts a certificate into, or takes it out of, the machine's trusted root
// store, the store the operating system's TLS verification trusts:
//   system_root_store add|remove CERTIFICATE.der
#include <windows.h>  // with the certificate store functions of wincrypt.h

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: system_root_store add|remove CERTIFICATE.der\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<unsigned char> der{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    if (der.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (store == nullptr) {
        std::fprintf(stderr, "cannot open the root store: %lu\n", GetLastError());
        return 1;
    }
    bool done = false;
    if (std::strcmp(argv[1], "add") == 0) {
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else {
        PCCERT_CONTEXT wanted =
            CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
        PCCERT_CONTEXT found = wanted ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                                   CERT_FIND_EXISTING, wanted, nullptr)
                                      : nullptr;
        // Deleting frees the context; a certificate that is not there is
        // already removed.
        done = found == nullptr || CertDeleteCertificateFromStore(found);
        if (wanted) CertFreeCertificateContext(wanted);
    }
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!done) {
        std::fprintf(stderr, "%s failed: %lu\n", argv[1], error);
        return 1;
    }
    return 0;
}
