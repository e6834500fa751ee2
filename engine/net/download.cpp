/*
 * Turns each kind of download into a TransferPlan, hands it to start_transfer and moves the one
 * TransferResult back into the object in finish. The factories construct first and start second,
 * because start takes a weak_ptr to an object that a shared_ptr must already own.
 */
#include "engine/net/download.hpp"

namespace reef {

std::shared_ptr<Download> Download::get(std::string url)
{
    auto d = std::make_shared<Download>(Passkey{}, url);
    TransferPlan plan;
    plan.url = std::move(url);
    plan.allow_local = true;
    plan.max_body_bytes = max_file_bytes;
    d->start(std::move(plan));
    return d;
}

std::shared_ptr<Download> Download::get_resuming(std::string url, double stall_seconds, std::uint64_t from)
{
    auto d = std::make_shared<Download>(Passkey{}, url);
    TransferPlan plan;
    plan.url = std::move(url);
    plan.allow_local = true;
    plan.stall_seconds = stall_seconds;
    plan.max_body_bytes = max_file_bytes;
    // With from = 500 the header is "bytes=500-", open to the end of the file. A server may ignore
    // Range and reply 200 with the whole file, so status() must be 206 before the bytes are
    // appended to earlier ones.
    if (from > 0)
        plan.headers.set("Range", "bytes=" + std::to_string(from) + "-");
    d->start(std::move(plan));
    return d;
}

std::shared_ptr<Download> Download::post(std::string url, Form const& form)
{
    auto d = std::make_shared<Download>(Passkey{}, url);
    auto body = form.encode();
    TransferPlan plan;
    plan.method = "POST";
    plan.url = std::move(url);
    plan.has_body = true;
    plan.body = std::move(body.data);
    plan.content_type = std::move(body.content_type);
    d->start(std::move(plan));
    return d;
}

Download::Download(Passkey, std::string url) : m_url(std::move(url)) {}

Download::~Download()
{
    if (m_transfer)
        m_transfer->cancel();
}

void Download::start(TransferPlan plan)
{
    // A strong pointer in the callback would keep the object alive, so dropping the caller's last
    // one would no longer run the destructor that cancels.
    std::weak_ptr<Download> self = weak_from_this();
    m_transfer = start_transfer(std::move(plan), [self](TransferResult r) {
        if (auto d = self.lock())
            d->finish(std::move(r));
    });
}

void Download::finish(TransferResult r)
{
    m_error = std::move(r.error);
    m_status = r.status;
    m_headers = std::move(r.headers);
    m_bytes = std::move(r.body);
    m_partial_status = r.partial_status;
    m_partial = std::move(r.partial_body);
    // An error from the transfer itself wins over the status text. A 503 without a reason gives
    // just "503".
    if (m_error.empty() && m_status >= 400)
        m_error = r.reason.empty() ? std::to_string(m_status) : std::to_string(m_status) + " " + r.reason;
    m_done = true;
}

float Download::progress() const { return m_transfer ? m_transfer->progress() : 0.0f; }

std::int64_t Download::bytes_expected() const { return m_transfer ? m_transfer->bytes_expected() : -1; }

std::uint64_t Download::bytes_downloaded() const { return m_transfer ? m_transfer->bytes_received() : 0; }

} // namespace reef
