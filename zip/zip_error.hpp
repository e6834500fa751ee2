#pragma once
// The errors of the ZIP library: ZipError for an archive that cannot be read
// or written, FileNotFoundError for a missing source. Both carry the text that
// names the archive or entry.
#include <stdexcept>

namespace ZipHelper {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileNotFoundError : public ZipError {
public:
    using ZipError::ZipError;
};

} // namespace ZipHelper
