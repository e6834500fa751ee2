/*
 * Loads the users from one JSON file into a map, hands out pointers into that map, and writes the
 * whole map back when something has changed. flush looks only at m_dirty, so changes to a User
 * must go through set_money or set_session, which raise it. The map's nodes stay put as it grows
 * and the class erases none, so a User pointer stays valid while the store lives.
 */
#include "tools/tableserver/state_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/tableserver/rules.hpp"

namespace reef::tableserver {
namespace {

std::string file_in(std::string const& dir) { return dir + "/users.json"; }

// write may take only part of the text, so the loop goes on from done; a call interrupted by a
// signal is simply repeated.
bool write_all(int fd, std::string const& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<StateStore> StateStore::try_open(std::string dir, std::int64_t new_balance, std::string& error)
{
    StateStore store;
    store.m_new_balance = new_balance;
    store.m_dir = std::move(dir);
    if (store.m_dir.empty())
        return store;
    std::error_code ec;
    std::filesystem::create_directories(store.m_dir, ec);
    if (ec) {
        error = "cannot make the state folder " + store.m_dir + ": " + ec.message();
        return std::nullopt;
    }
    std::string const path = file_in(store.m_dir);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return store; // a first start
    std::stringstream text;
    text << in.rdbuf();
    try {
        auto const doc = nlohmann::json::parse(text.str());
        for (auto const& [uid, u] : doc.at("users").items()) {
            User user;
            // Money is required, as at throws without it; a missing session reads as an empty
            // digest.
            user.money = u.at("money").get<std::int64_t>();
            user.session_digest = u.value("session", std::string());
            store.m_users.emplace(uid, std::move(user));
        }
    } catch (std::exception const& e) {
        error = path + " cannot be read (" + e.what() + "); move it away to start with new balances";
        return std::nullopt;
    }
    return store;
}

User const* StateStore::find(std::string_view uid) const
{
    auto const it = m_users.find(std::string(uid));
    return it == m_users.end() ? nullptr : &it->second;
}

User* StateStore::find_or_create(std::string_view uid)
{
    std::string key(uid);
    if (auto it = m_users.find(key); it != m_users.end())
        return &it->second;
    // Checked after the lookup, so known users are still found when the store is full.
    if (m_users.size() >= max_users)
        return nullptr;
    m_dirty = true;
    return &m_users.emplace(std::move(key), User{m_new_balance, {}}).first->second;
}

void StateStore::set_money(User& user, std::int64_t money)
{
    if (user.money != money) {
        user.money = money;
        m_dirty = true;
    }
}

void StateStore::set_session(User& user, std::string digest)
{
    user.session_digest = std::move(digest);
    m_dirty = true;
}

bool StateStore::flush(std::string& error)
{
    if (!m_dirty || m_dir.empty()) {
        // Without a folder nothing is written; clearing the flag keeps dirty() from staying true
        // for good.
        m_dirty = false;
        return true;
    }
    nlohmann::json users = nlohmann::json::object();
    for (auto const& [uid, u] : m_users)
        users[uid] = {{"money", u.money}, {"session", u.session_digest}};
    // Sorted keys (nlohmann's object is a map), so equal states write equal files.
    std::string const text = nlohmann::json{{"version", 1}, {"users", users}}.dump(1) + "\n";
    std::string const path = file_in(m_dir);
    std::string const temp = path + ".tmp";
    int const fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    // close may overwrite errno, so the reason of a failed write is kept first; a failed rename
    // sets its own.
    int const saved = errno;
    ::close(fd);
    // Returning here leaves m_dirty set, so the next flush tries again with the users as they are
    // then.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
        return false;
    }
    if (int const dfd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    m_dirty = false;
    return true;
}

} // namespace reef::tableserver
