#pragma once
// The download object: one GET (or form POST) of an http://, https://, file://
// or jar:file:// URL, started on the network thread as soon as it is made.
//
// Main thread: done(), the bytes and the error change only when the
// completion runs from the main-thread queue, so a routine awaiting the object
// resumes on the main thread with all of it in place. progress() and
// bytes_downloaded() can be read at any time, every frame. Held by shared_ptr;
// dropping the last one cancels the download.
//
// An HTTP reply with a status of 400 or more keeps its bytes and also sets the
// error to the status, e.g. "404 Not Found". No reply at all (refused, TLS,
// missing file) sets the error and leaves the bytes empty.
//
// A GET holds a file in memory (bundles, archives, the update) and ends with
// an error past max_file_bytes; a POST's reply has the HTTP client's default
// limit (default_max_body_bytes).
#include "engine/base/dict.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_transfer.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reef {

class Download : public std::enable_shared_from_this<Download> {
    struct Passkey {};

public:
    static constexpr std::uint64_t max_file_bytes = 1ull << 30;

    static std::shared_ptr<Download> get(std::string url);
    // A GET that ends with an error when no byte arrives for stall_seconds,
    // asking for the bytes from `from` on (a Range request) when from > 0.
    static std::shared_ptr<Download> get_resuming(std::string url, double stall_seconds, std::uint64_t from);
    static std::shared_ptr<Download> post(std::string url, Form const& form);

    Download(Passkey, std::string url);
    ~Download();
    Download(Download const&) = delete;
    Download& operator=(Download const&) = delete;

    std::string const& url() const { return m_url; }

    bool done() const { return m_done; }
    bool is_done() const { return m_done; }
    float progress() const;
    std::uint64_t bytes_downloaded() const;
    // -1 while unknown: the reply's Content-Length.
    std::int64_t bytes_expected() const;

    bool has_error() const { return !m_error.empty(); }
    std::string const& error() const { return m_error; }

    std::vector<std::uint8_t> const& bytes() const { return m_bytes; }
    // The bytes as UTF-8 text.
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

    long status() const { return m_status; } // 0 for local files and failures
    // After an error that cut a reply short: its status and what had arrived.
    long partial_status() const { return m_partial_status; }
    std::vector<std::uint8_t> const& partial_bytes() const { return m_partial; }
    HeaderList const& reply_headers() const { return m_headers; }

private:
    void start(TransferPlan plan);
    void finish(TransferResult result);

    std::string m_url;
    std::shared_ptr<Transfer> m_transfer;
    bool m_done = false;
    std::string m_error;
    std::vector<std::uint8_t> m_bytes;
    long m_status = 0;
    HeaderList m_headers;
    long m_partial_status = 0;
    std::vector<std::uint8_t> m_partial;
};

} // namespace reef
