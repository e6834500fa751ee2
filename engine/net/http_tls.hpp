#pragma once
// Extra CA certificates for the network thread. The set is parsed once when
// the setting changes and shared, immutable, by every transfer started under
// it; a transfer keeps its snapshot alive until it ends.
#include <filesystem>
#include <memory>
#include <vector>

typedef struct x509_st X509;

namespace reef::detail {

class CaCerts {
public:
    explicit CaCerts(std::vector<X509*> certs) : m_certs(std::move(certs)) {}
    ~CaCerts();
    CaCerts(CaCerts const&) = delete;
    CaCerts& operator=(CaCerts const&) = delete;

    // Adds the certificates to an OpenSSL SSL_CTX's verify store.
    void add_to(void* ssl_ctx) const;
    bool empty() const { return m_certs.empty(); }

private:
    std::vector<X509*> m_certs;
};

// Null when no extra file is set. Any thread.
std::shared_ptr<CaCerts const> current_extra_ca();

// Reads every PEM certificate of path; null when there is none (or no file).
std::shared_ptr<CaCerts const> load_ca_file(std::filesystem::path const& path);

} // namespace reef::detail
