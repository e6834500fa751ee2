/*
 * Collects a request's method, URL and body in a plan, sends it once and stores the reply. send
 * hands a copy of the plan to start_transfer, and the completion passes the result to finish,
 * which fills the fields and sets m_done last. Destroying the request cancels its transfer.
 */
#include "engine/net/http_request.hpp"

#include <algorithm>
#include <cctype>

namespace reef {
namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::shared_ptr<HttpRequest> HttpRequest::create(std::string_view method, std::string url)
{
    return std::make_shared<HttpRequest>(Passkey{}, upper(method), std::move(url));
}

HttpRequest::HttpRequest(Passkey, std::string method, std::string url)
{
    m_plan.method = std::move(method);
    m_plan.url = std::move(url);
}

HttpRequest::~HttpRequest()
{
    if (m_transfer)
        m_transfer->cancel();
}

// Encodes at once, so later changes to the form do not reach the request.
void HttpRequest::set_form(Form const& form)
{
    auto body = form.encode();
    m_plan.has_body = true;
    m_plan.body = std::move(body.data);
    m_plan.content_type = std::move(body.content_type);
}

void HttpRequest::send()
{
    // A second send does nothing, even after the first has completed.
    if (m_transfer)
        return;
    TransferPlan plan = m_plan;
    // create has put the method in upper case, so "get" matches too. Only the copy loses its body.
    if (plan.method == "GET" || plan.method == "HEAD") {
        plan.has_body = false;
        plan.body.clear();
    }
    // A weak reference, so a running transfer does not keep the request alive and a late
    // completion is dropped.
    std::weak_ptr<HttpRequest> self = weak_from_this();
    m_transfer = start_transfer(std::move(plan), [self](TransferResult r) {
        if (auto req = self.lock())
            req->finish(std::move(r));
    });
}

void HttpRequest::finish(TransferResult r)
{
    m_error = std::move(r.error);
    m_status = r.status;
    m_headers = std::move(r.headers);
    m_cookies = std::move(r.cookies);
    m_text.assign(r.body.begin(), r.body.end());
    m_done = true;
}

std::optional<std::string> HttpRequest::reply_header(std::string_view name) const
{
    // The first match wins when a header is repeated.
    for (auto const& [n, v] : m_headers)
        if (iequals(n, name))
            return v;
    return std::nullopt;
}

} // namespace reef
