#pragma once
// The server's clock seen from the client, from 连接测试 → 测试成功. An answer
// whose server_time reads S whole seconds, to a test sent at client time s and
// answered at r, puts the offset (server − client) in [S − r, S + 1 s − s).
// The estimator intersects those intervals and takes the middle; it asks for
// the next test when its estimate puts the server on a whole second, so each
// answer falls on one side of that second and halves what is left. All times
// are ticks of local readings (DateTime::ticks), as the codec decodes the
// server's dates and as the client writes its own. Plain value, one thread.
#include <cstdint>
#include <optional>

namespace reef::table {

class ServerClock {
public:
    static constexpr std::int64_t second = 10'000'000;
    static constexpr std::int64_t quick_spacing = second * 15 / 100;
    static constexpr std::int64_t slow_spacing = 5 * second;
    static constexpr int quick_tests = 12;
    // An answer that has not come by then no longer blocks the next test.
    static constexpr std::int64_t answer_timeout = 3 * second;

    // Offset 0 until the first answer.
    std::int64_t offset() const { return m_has ? (m_low + m_high) / 2 : 0; }
    std::int64_t server_now(std::int64_t client_now) const { return client_now + offset(); }
    // Width of what is left of the offset's interval (0 before any answer).
    std::int64_t uncertainty() const { return m_has ? m_high - m_low : 0; }
    bool has_estimate() const { return m_has; }
    int answers() const { return m_answers; }
    int tests_sent() const { return m_sent; }

    // Whether a test should go now; then call sent(client_now).
    bool test_due(std::int64_t client_now) const;
    void sent(std::int64_t client_now);
    // The answer to the outstanding test; one without a test is ignored.
    // server_whole_seconds: the server_time read, on a whole second.
    void answered(std::int64_t client_now, std::int64_t server_whole_seconds);
    // Forget everything (a new login on a new connection).
    void reset() { *this = ServerClock{}; }

private:
    std::int64_t next_test_time() const;

    bool m_has = false;
    std::int64_t m_low = 0, m_high = 0;
    std::optional<std::int64_t> m_outstanding;
    std::int64_t m_last_sent = 0;
    std::int64_t m_round_trip = 0;
    int m_sent = 0;
    int m_answers = 0;
};

} // namespace reef::table
