#pragma once
// The HTTP client of the web back end: one request with a method, cookies,
// headers, an optional form body and a request time-out, answered with the
// status, the reply's headers and cookies and the body text.
//
// Main thread: configure, then send() once; the request runs on the network
// thread. done() and the reply change only when the completion runs from the
// main-thread queue, so a routine awaiting the request resumes on the main
// thread with the reply in place. Held by shared_ptr; dropping the last one
// cancels a request in flight.
//
// Every reply is a reply, whatever its status. No reply (refused, time-out,
// certificate not trusted) sets error() and leaves status, headers, cookies
// and body empty. A body past the limit (default_max_body_bytes unless set)
// is no reply either: error() says so.
#include "engine/base/dict.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_transfer.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace reef {

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
    struct Passkey {};

public:
    // The method in any letter case ("post", "Get", "PUT").
    static std::shared_ptr<HttpRequest> create(std::string_view method, std::string url);

    HttpRequest(Passkey, std::string method, std::string url);
    ~HttpRequest();
    HttpRequest(HttpRequest const&) = delete;
    HttpRequest& operator=(HttpRequest const&) = delete;

    std::string const& method() const { return m_plan.method; }
    std::string const& url() const { return m_plan.url; }

    // The whole request must finish within this many seconds; 0 = no limit.
    void set_timeout(double seconds) { m_plan.timeout_seconds = seconds; }
    // A reply body past this many bytes ends the request with an error.
    void set_max_body_bytes(std::uint64_t n) { m_plan.max_body_bytes = n; }
    void set_cookie(std::string_view name, std::string value) { m_plan.cookies.set(name, std::move(value)); }
    void set_header(std::string_view name, std::string value) { m_plan.headers.set(name, std::move(value)); }
    // The body of the request (GET and HEAD send none).
    void set_form(Form const& form);

    // Starts the request; later calls do nothing.
    void send();
    bool sent() const { return m_transfer != nullptr; }

    bool done() const { return m_done; }
    bool is_done() const { return m_done; }
    float progress() const { return m_transfer ? m_transfer->progress() : 0.0f; }

    bool has_error() const { return !m_error.empty(); }
    std::string const& error() const { return m_error; }

    long status() const { return m_status; }
    HeaderList const& reply_headers() const { return m_headers; }
    // The first reply header of that name, in any letter case.
    std::optional<std::string> reply_header(std::string_view name) const;
    Dict const& reply_cookies() const { return m_cookies; }
    std::string const& text() const { return m_text; }

private:
    void finish(TransferResult result);

    TransferPlan m_plan;
    std::shared_ptr<Transfer> m_transfer;
    bool m_done = false;
    std::string m_error;
    long m_status = 0;
    HeaderList m_headers;
    Dict m_cookies;
    std::string m_text;
};

} // namespace reef
