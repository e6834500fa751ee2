/*
 * Keeps the process-wide extra CA setting and turns a PEM file into the OpenSSL certificates
 * behind it. Changing the setting replaces the shared pointer under the mutex and leaves the old
 * set untouched, so a transfer that took current_extra_ca() earlier keeps its certificates until
 * add_to() puts them into a TLS context.
 */
#include "engine/net/http_tls.hpp"

#include "engine/net/http_transfer.hpp"
#include "engine/base/log.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace reef {
namespace detail {
namespace {

std::mutex g_ca_mutex;
std::shared_ptr<CaCerts const> g_ca;
std::filesystem::path g_ca_path;

} // namespace

// Frees the set's own references; a store filled by add_to() holds its own.
CaCerts::~CaCerts()
{
    for (X509* c : m_certs)
        X509_free(c);
}

void CaCerts::add_to(void* ssl_ctx) const
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* c : m_certs)
        X509_STORE_add_cert(store, c); // a duplicate of a system root only fails harmlessly
    ERR_clear_error();
}

std::shared_ptr<CaCerts const> load_ca_file(std::filesystem::path const& path)
{
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
        ERR_clear_error();
        return nullptr;
    }
    std::vector<X509*> certs;
    while (X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs.push_back(c);
    ERR_clear_error(); // the loop ends on "no start line"
    BIO_free(bio);
    if (certs.empty())
        return nullptr;
    return std::make_shared<CaCerts const>(std::move(certs));
}

std::shared_ptr<CaCerts const> current_extra_ca()
{
    std::lock_guard lock(g_ca_mutex);
    return g_ca;
}

} // namespace detail

bool set_extra_ca_file(std::filesystem::path const& path)
{
    std::shared_ptr<detail::CaCerts const> certs;
    bool ok = true;
    if (!path.empty()) {
        // Parsed before the lock is taken, so file reading does not hold up threads starting
        // transfers.
        certs = detail::load_ca_file(path);
        if (!certs) {
            ok = false;
            log_error("network: no CA certificate could be read from " + path.string());
        }
    }
    std::lock_guard lock(detail::g_ca_mutex);
    // After a failed load certs is null, which drops the previous set too.
    detail::g_ca = std::move(certs);
    detail::g_ca_path = ok ? path : std::filesystem::path();
    return ok;
}

std::filesystem::path extra_ca_file()
{
    std::lock_guard lock(detail::g_ca_mutex);
    return detail::g_ca_path;
}

} // namespace reef
