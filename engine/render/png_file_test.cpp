#include "engine/render/png_file.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

namespace reef {
namespace {

namespace fs = std::filesystem;

RgbImage grey(int w, int h) { return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 0x80)}; }

// Past this many bytes a write fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_old_handler);
    }

private:
    rlimit m_old{};
    sighandler_t m_old_handler;
};

// Each failure says its own reason and leaves neither the file nor its
// temporary behind.
TEST(PngFile, FailedWritesSayWhyAndLeaveNoTemporaryFile)
{
    test::TempDir dir("reef-png");
    fs::create_directories(dir.path() / "a_folder");
    std::string error;

    EXPECT_FALSE(try_write_png(grey(8, 8), dir.path() / "a_folder", error));
    EXPECT_EQ(error, "cannot write " + dir.file("a_folder") + ": it is a directory");

    EXPECT_FALSE(try_write_png(grey(8, 8), dir.path() / "missing/shot.png", error));
    EXPECT_EQ(error, "cannot write " + dir.file("missing/shot.png") + ": No such file or directory");

    {
        FileSizeLimit full(16);
        EXPECT_FALSE(try_write_png(grey(64, 64), dir.path() / "shot.png", error));
    }
    EXPECT_EQ(error, "cannot write " + dir.file("shot.png") + ": File too large");
    std::vector<std::string> left;
    for (auto const& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a_folder"});

    EXPECT_TRUE(try_write_png(grey(64, 64), dir.path() / "shot.png", error)) << error;
    EXPECT_FALSE(fs::exists(dir.file("shot.png.tmp")));
}

} // namespace
} // namespace reef
