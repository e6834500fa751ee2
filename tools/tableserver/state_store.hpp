#pragma once
// Balances and session digests per user, kept in <state>/users.json. Writes
// are crash-safe (a temporary file, fsync, rename, fsync of the folder), so
// a crash leaves the previous file or the new one, never a torn one. Changes
// are written by flush(), which the server calls every --flush-ms and on the
// way out: a crash loses at most that last interval. Without a folder the
// users live in memory only. One thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace reef::tableserver {

struct User {
    std::int64_t money = 0;
    // SHA-256 (hex) of the first session id this user logged in with.
    std::string session_digest;
};

class StateStore {
public:
    // Reads the folder's file (none yet: no users). Nothing, with the reason
    // in error, when the file exists and cannot be read: starting afresh
    // would hand everyone the new user's balance.
    static std::optional<StateStore> try_open(std::string dir, std::int64_t new_balance, std::string& error);

    User const* find(std::string_view uid) const;
    // The user, made with the new user's balance if unknown; nothing when
    // the store holds max_users already.
    User* find_or_create(std::string_view uid);
    void set_money(User& user, std::int64_t money);
    void set_session(User& user, std::string digest);

    bool dirty() const { return m_dirty; }
    // Writes the file if anything changed; answers false with the reason.
    bool flush(std::string& error);
    std::size_t size() const { return m_users.size(); }

private:
    StateStore() = default;

    std::string m_dir;
    std::int64_t m_new_balance = 0;
    std::unordered_map<std::string, User> m_users;
    bool m_dirty = false;
};

} // namespace reef::tableserver
