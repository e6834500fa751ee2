#pragma once
// Unpacking ZIP archives into a directory and packing files or directory trees
// into ZIP archives. All operations are synchronous and may run on any thread;
// two operations on the same paths at once are the caller's problem. Failures
// are raised: ZipHelper::ZipError (FileNotFoundError for a missing source) for
// archive problems, std::filesystem::filesystem_error for the file system.
// A refused entry's error names it.
//
// Unpacking skips every entry whose name would place it outside the target
// (absolute names, drive letters, ".." components, with "\" counted as a
// separator for this check), and reaches each entry's directory from the
// target down without following symbolic links (one already inside the target
// is refused), so an archive can only write under the target.
//
// Before anything is written, the archive is refused when two entries share
// packed data, when the declared sizes exceed the limits, or when an entry
// claims a compression ratio beyond them. An entry that then inflates to a
// size other than the one declared is refused while being written. Entries
// are unpacked in the order of their data in the archive. A file is never left
// half-written: a new one is removed when its entry fails, and an existing one
// is replaced only once its new content is complete and verified, so a failed
// entry leaves the old content and no temporary file. Entries written before a
// failure stay. Nothing is flushed to the disk.
#include "zip/zip_error.hpp"
#include "zip/zip_writer.hpp"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ZipHelper {

// What one unpacking may produce. The defaults are far above a real patch
// (tens of megabytes, a few to ten times smaller packed).
struct UnzipLimits {
    // Bytes of all entries together.
    std::uint64_t max_total = std::uint64_t(1) << 30;
    // Unpacked to packed size of one entry, for entries larger than ratio_floor
    // (small files of one repeated byte legitimately pack far tighter).
    std::uint64_t max_ratio = 200;
    std::uint64_t ratio_floor = std::uint64_t(1) << 20;
};

// Unpacks the archive file into strDirectory ("" = the current directory).
// An empty password means none; with overWrite false existing files are kept.
void UnZip(std::string const& zipedFile, std::string const& strDirectory, std::string const& password, bool overWrite,
           UnzipLimits const& limits = {});

// The same for an archive held in memory; the bytes are not copied.
void UnZipBytes(std::span<std::uint8_t const> zipedContent, std::string const& strDirectory,
                std::string const& password, bool overWrite, UnzipLimits const& limits = {});
void UnZipBytes(std::string_view zipedContent, std::string const& strDirectory, std::string const& password,
                bool overWrite, UnzipLimits const& limits = {});

// Packs one file as the entry filePathInZip, deflated at compressionLevel
// (0 = stored, 9 = best; others throw std::invalid_argument).
void ZipFile(std::string const& fileToZip, std::string const& filePathInZip, std::string const& zipedFile,
             int compressionLevel);

// Packs one file under its own name (the part after the last "/"), level 5.
void ZipFile(std::string const& fileToZip, std::string const& zipedFile);

// Packs the files of a tree with names relative to strDirectory; directories
// get no entries of their own.
void ZipFileDirectory(std::string const& strDirectory, std::string const& zipedFile);

// Adds the files under strDirectory to s, named parentPath + relative path.
void ZipSetp(std::string strDirectory, reef::ZipWriter& s, std::string const& parentPath);

} // namespace ZipHelper
