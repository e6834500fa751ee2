/*
 * Builds a file's identity from a single stat call, which follows symbolic links and so describes
 * the target.
 */
#include "engine/base/file_identity.hpp"

#include <sys/stat.h>

namespace reef {
namespace {

long long nanoseconds(timespec const& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

} // namespace

std::string file_identity(std::filesystem::path const& file, long long* changed_ns)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Written only on success; after a failure the caller's value is unchanged.
    if (changed_ns)
        *changed_ns = nanoseconds(st.st_ctim);
    // The colons keep neighbouring numbers apart: 1 and 23 cannot read as 12 and 3.
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(nanoseconds(st.st_mtim)) + ':' + std::to_string(nanoseconds(st.st_ctim));
}

} // namespace reef
