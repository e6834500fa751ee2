#include "zip/zip_file_source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace reef::zip_layout {
namespace {

// Holds the local headers and data of a run of small entries; a read at
// least this large goes straight into the caller's memory.
constexpr std::size_t buffer_size = 256 << 10;

} // namespace

FileSource::FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size), m_buffer(buffer_size)
{
    zip_error_init(&m_error);
}

FileSource::~FileSource()
{
    zip_error_fini(&m_error);
    if (m_fd >= 0)
        ::close(m_fd);
}

zip_source_t* FileSource::make_source(std::string& error)
{
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* source = zip_source_function_create(&callback, this, &e);
    if (!source)
        error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return source;
}

bool FileSource::pread_fully(char* out, std::size_t length, std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < length) {
        ssize_t const n = ::pread(m_fd, out + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            zip_error_set(&m_error, ZIP_ER_READ, errno);
            return false;
        }
        if (n == 0) {
            // The file shrank under us.
            zip_error_set(&m_error, ZIP_ER_EOF, 0);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileSource::read_at(std::uint64_t offset, std::size_t size, std::string& out)
{
    if (offset > m_size || size > m_size - offset)
        return false;
    out.resize(size);
    return pread_fully(out.data(), size, offset);
}

zip_int64_t FileSource::read(char* out, std::uint64_t length)
{
    length = std::min(length, m_size - std::min(m_position, m_size));
    std::uint64_t done = 0;
    while (done < length) {
        if (m_position >= m_buffer_at && m_position < m_buffer_at + m_buffered) {
            std::size_t const from = static_cast<std::size_t>(m_position - m_buffer_at);
            std::size_t const n = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffered - from, length - done));
            std::memcpy(out + done, m_buffer.data() + from, n);
            done += n;
            m_position += n;
            continue;
        }
        std::uint64_t const rest = length - done;
        if (rest >= m_buffer.size()) {
            if (!pread_fully(out + done, static_cast<std::size_t>(rest), m_position))
                return -1;
            done += rest;
            m_position += rest;
            continue;
        }
        std::size_t const fill =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_size - m_position));
        m_buffered = 0;
        if (!pread_fully(m_buffer.data(), fill, m_position))
            return -1;
        m_buffer_at = m_position;
        m_buffered = fill;
    }
    return static_cast<zip_int64_t>(done);
}

zip_int64_t FileSource::callback(void* self_ptr, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* self = static_cast<FileSource*>(self_ptr);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        self->m_position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return self->read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->m_error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = self->m_size;
        st->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->m_error, data, length);
    case ZIP_SOURCE_FREE:
        // The object belongs to the caller.
        return 0;
    case ZIP_SOURCE_SEEK: {
        zip_int64_t const to =
            zip_source_seek_compute_offset(self->m_position, self->m_size, data, length, &self->m_error);
        if (to < 0)
            return -1;
        self->m_position = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->m_position);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace reef::zip_layout
