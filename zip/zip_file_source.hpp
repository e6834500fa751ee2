#pragma once
// An archive file read through one buffer, both as a libzip source and as the
// offset reader the layout check takes. Reads go through pread only, so
// libzip's per-entry seeks cost nothing and a walk over the entries in file
// order reads the file front to back in large pieces. One thread; the source
// handed to libzip borrows this object, which must outlive the archive.
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reef::zip_layout {

class FileSource {
public:
    // Takes ownership of fd, an open regular file of `size` bytes.
    FileSource(int fd, std::uint64_t size);
    ~FileSource();
    FileSource(FileSource const&) = delete;
    FileSource& operator=(FileSource const&) = delete;

    std::uint64_t size() const { return m_size; }

    // A new libzip source over this file (nullptr with libzip's text in `error`).
    zip_source_t* make_source(std::string& error);

    // Copies `size` bytes at `offset` into `out` straight from the file,
    // leaving the buffer as it is; false when they are not all there.
    bool read_at(std::uint64_t offset, std::size_t size, std::string& out);

private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t read(char* out, std::uint64_t length);
    bool pread_fully(char* out, std::size_t length, std::uint64_t offset);

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
    std::vector<char> m_buffer;
    std::uint64_t m_buffer_at = 0; // file offset of m_buffer[0]
    std::size_t m_buffered = 0;    // valid bytes in m_buffer
    zip_error_t m_error;
};

} // namespace reef::zip_layout
