// Hostile archives against the unpacker: crafted byte by byte, since no
// well-behaved writer produces shared entries or lying sizes.
#include "zip/zip_helper.hpp"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Raw {
    std::string name;
    std::string packed;
    std::uint64_t size = 0; // declared unpacked size
    std::uint32_t crc = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    int data_of = -1;         // >= 0: the central record points at that entry's local header
    std::int64_t at = -1;     // >= 0: the central record points at this archive offset
};

void put(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string local_header(Raw const& e)
{
    std::string h;
    put(h, 0x04034b50, 4);
    put(h, 20, 2);
    put(h, 0, 2);
    put(h, e.method, 2);
    put(h, 0, 4); // time, date
    put(h, e.crc, 4);
    put(h, e.packed.size(), 4);
    put(h, e.size, 4);
    put(h, e.name.size(), 2);
    put(h, 0, 2);
    return h + e.name;
}

// Local records in order (for entries with their own data), then the
// central directory; 32-bit fields only.
std::string raw_archive(std::vector<Raw> const& entries)
{
    std::string out;
    std::vector<std::uint64_t> offsets(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].data_of >= 0 || entries[i].at >= 0)
            continue;
        offsets[i] = out.size();
        out += local_header(entries[i]) + entries[i].packed;
    }
    std::uint64_t const cd = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Raw const& e = entries[i];
        Raw const& data = e.data_of >= 0 ? entries[static_cast<std::size_t>(e.data_of)] : e;
        std::uint64_t const offset = e.at >= 0 ? static_cast<std::uint64_t>(e.at)
                                               : offsets[e.data_of >= 0 ? static_cast<std::size_t>(e.data_of) : i];
        put(out, 0x02014b50, 4);
        put(out, 20, 2);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, data.method, 2);
        put(out, 0, 4);
        put(out, data.crc, 4);
        put(out, data.packed.size(), 4);
        put(out, data.size, 4);
        put(out, e.name.size(), 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 4);
        put(out, offset, 4);
        out += e.name;
    }
    std::uint64_t const cd_size = out.size() - cd;
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, entries.size(), 2);
    put(out, entries.size(), 2);
    put(out, cd_size, 4);
    put(out, cd, 4);
    put(out, 0, 2);
    return out;
}

std::uint32_t crc_of(std::string const& s)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(s.data()), static_cast<uInt>(s.size())));
}

std::string deflated(std::string const& s)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, s.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A real bomb: 1 GiB of zeros in about 1 MiB. One MiB of zeros is deflated
// once, flushed so it stands alone, repeated 1024 times and closed with an
// empty final block.
Raw gibibyte_bomb()
{
    std::string const mib(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string piece(deflateBound(&z, mib.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mib.data()));
    z.avail_in = static_cast<uInt>(mib.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    deflate(&z, Z_FULL_FLUSH);
    piece.resize(z.total_out);
    deflateEnd(&z);
    Raw r{"bomb.bin", "", std::uint64_t(1) << 30, 0, 8};
    uLong const piece_crc = crc32(0, reinterpret_cast<Bytef const*>(mib.data()), static_cast<uInt>(mib.size()));
    uLong crc = 0;
    for (int i = 0; i < 1024; ++i) {
        r.packed += piece;
        crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(mib.size()));
    }
    r.packed += std::string("\x03\x00", 2);
    r.crc = static_cast<std::uint32_t>(crc);
    return r;
}

Raw stored(std::string name, std::string content)
{
    std::uint32_t const crc = crc_of(content);
    std::uint64_t const size = content.size();
    return {std::move(name), std::move(content), size, crc, 0};
}

class ZipAttackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path() / ("reef_zipattack_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path const& root() const { return m_root; }

    fs::path write(std::string const& name, std::string const& bytes)
    {
        auto const path = m_root / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

private:
    fs::path m_root;
};

// Every regular file or link under dir (relative paths).
std::vector<std::string> files_under(fs::path const& dir)
{
    std::vector<std::string> out;
    if (!fs::exists(dir))
        return out;
    for (auto const& item : fs::recursive_directory_iterator(dir))
        if (!item.is_directory() || item.is_symlink())
            out.push_back(fs::relative(item.path(), dir).string());
    return out;
}

TEST_F(ZipAttackTest, HostileArchivesAreRefusedBeforeOrWithoutAHalfWrittenFile)
{
    Raw const shared_data = stored("a.txt", std::string(100, 'a'));
    Raw inner = stored("inner.txt", std::string(40, 'i'));
    // An outer stored entry whose data holds a whole local record of another.
    Raw outer = stored("outer.bin", local_header(inner) + inner.packed);
    Raw nested = inner;
    nested.at = 30 + static_cast<std::int64_t>(outer.name.size());
    std::string const ten = deflated("0123456789");

    struct Case {
        char const* what;
        std::string archive;
        std::string error; // the text the refusal holds
        ZipHelper::UnzipLimits limits;
    };
    std::vector<Case> cases = {
        {"1 GiB bomb from 1 MiB", raw_archive({gibibyte_bomb()}), "entry bomb.bin: it unpacks", {}},
        {"entries sharing one record",
         raw_archive({shared_data, {"b.txt", "", 0, 0, 0, 0}, {"c.txt", "", 0, 0, 0, 0}}),
         "entry b.txt: its data overlaps that of entry a.txt",
         {}},
        {"a record inside another's data",
         raw_archive({outer, nested}),
         "entry inner.txt: its data overlaps that of entry outer.bin",
         {}},
        {"4 GiB declared, 10 bytes of data",
         raw_archive({{"big.bin", ten, 0xfffffffe, crc_of("0123456789"), 8}}),
         "entry big.bin: it unpacks 12 bytes to 4294967294, beyond the compression ratio limit of 200:1",
         {}},
        {"4 GiB declared, within the ratio",
         raw_archive({{"big.bin", std::string(30 << 20, 'z'), 0xfffffffe, 0, 0}}),
         "entry big.bin: the archive unpacks to more than the limit of 1073741824 bytes",
         {}},
        {"over the total limit",
         raw_archive({stored("x.bin", std::string(3000, 'x')), stored("y.bin", std::string(3000, 'y'))}),
         "entry y.bin: the archive unpacks to more than the limit of 5000 bytes",
         {5000, 200, 1 << 20}},
        {"declares less than it inflates",
         raw_archive({{"short.txt", ten, 5, crc_of("01234"), 8}}),
         "entry short.txt: inflates to more than the 5 bytes its header declares",
         {}},
        {"declares more than it inflates",
         raw_archive({{"long.txt", ten, 1000, crc_of("0123456789"), 8}}),
         "entry long.txt: inflates to 10 bytes, its header declares 1000",
         {}},
    };
    // Over an existing tree, a file of every name the archives hold.
    std::vector<std::string> const names = {"bomb.bin",  "a.txt",   "b.txt", "c.txt",     "outer.bin",
                                            "inner.txt", "big.bin", "x.bin", "short.txt", "long.txt"};
    auto const contents = [](fs::path const& dir) {
        std::vector<std::string> out;
        for (std::string const& name : files_under(dir)) {
            std::ifstream in(dir / name, std::ios::binary);
            out.push_back(name + "=" + std::string(std::istreambuf_iterator<char>(in), {}));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto const filled = root() / "t";
    fs::create_directories(filled);
    for (std::string const& name : names)
        std::ofstream(filled / name) << "old " << name;
    std::vector<std::string> const old = contents(filled);

    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const file = write("hostile.zip", c.archive);
        for (bool const over_old : {false, true})
            for (bool from_file : {true, false}) {
                SCOPED_TRACE(over_old ? "over an existing tree" : "into an empty target");
                auto const target = over_old ? filled : root() / "empty";
                fs::remove_all(root() / "empty");
                std::string error;
                try {
                    if (from_file)
                        ZipHelper::UnZip(file.string(), target.string(), "", true, c.limits);
                    else
                        ZipHelper::UnZipBytes(c.archive, target.string(), "", true, c.limits);
                } catch (ZipHelper::ZipError const& e) {
                    error = e.what();
                }
                EXPECT_NE(error.find(c.error), std::string::npos) << error;
                EXPECT_EQ(contents(target), over_old ? old : std::vector<std::string>{}) << "something was written";
            }
    }
    EXPECT_LT(cases[0].archive.size(), 2u << 20);
}

TEST_F(ZipAttackTest, DirectoryLinkInsideTheTargetIsNotFollowed)
{
    auto const target = root() / "t";
    auto const outside = root() / "outside";
    fs::create_directories(target / "real");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target / "predir");
    fs::create_directory_symlink(outside, target / "real" / "deeper");
    fs::create_symlink(outside / "f", target / "plain");

    struct Case {
        std::string entry;
        std::string error;
    } const cases[] = {
        {"predir/x", "entry predir/x: predir is a symbolic link or not a directory"},
        {"real/deeper/sub/x", "entry real/deeper/sub/x: real/deeper is a symbolic link or not a directory"},
        {"plain/x", "entry plain/x: plain is a symbolic link or not a directory"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string const archive = raw_archive({stored(c.entry, "payload")});
        std::string error;
        try {
            ZipHelper::UnZipBytes(archive, target.string(), "", true);
        } catch (ZipHelper::ZipError const& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(fs::is_empty(outside));
    }
    // The links themselves are untouched; ordinary entries still go in.
    ZipHelper::UnZipBytes(raw_archive({stored("real/ok.txt", "ok")}), target.string(), "", true);
    EXPECT_TRUE(fs::is_symlink(target / "predir"));
    EXPECT_TRUE(fs::exists(target / "real" / "ok.txt"));
}

} // namespace
