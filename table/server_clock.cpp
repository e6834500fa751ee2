#include "table/server_clock.hpp"

#include <algorithm>

namespace reef::table {

std::int64_t ServerClock::next_test_time() const
{
    if (m_sent == 0)
        return 0;
    std::int64_t const spacing = m_sent < quick_tests ? quick_spacing : slow_spacing;
    std::int64_t const earliest = m_last_sent + spacing;
    if (!m_has || m_sent >= quick_tests)
        return earliest;
    // The server reads its clock about half a round trip after the send: aim
    // that reading at the next whole second of the estimate.
    std::int64_t const read_at = earliest + offset() + m_round_trip / 2;
    std::int64_t const to_second = (second - (read_at % second + second) % second) % second;
    return earliest + to_second;
}

bool ServerClock::test_due(std::int64_t client_now) const
{
    if (m_outstanding && client_now - *m_outstanding < answer_timeout)
        return false;
    return client_now >= next_test_time();
}

void ServerClock::sent(std::int64_t client_now)
{
    m_outstanding = client_now;
    m_last_sent = client_now;
    ++m_sent;
}

void ServerClock::answered(std::int64_t client_now, std::int64_t server_whole_seconds)
{
    if (!m_outstanding || client_now < *m_outstanding)
        return;
    std::int64_t const s = *m_outstanding;
    m_outstanding.reset();
    m_round_trip = client_now - s;
    ++m_answers;
    std::int64_t const low = server_whole_seconds - client_now;
    std::int64_t const high = server_whole_seconds + second - s;
    if (m_has && (high <= m_low || low >= m_high)) {
        // A clock moved: what was known no longer holds.
        m_has = false;
    }
    if (!m_has) {
        m_low = low;
        m_high = high;
        m_has = true;
        return;
    }
    m_low = std::max(m_low, low);
    m_high = std::min(m_high, high);
}

} // namespace reef::table
