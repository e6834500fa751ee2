/*
 * Checks that the cutter yields the same frames and the same unread tail however the stream is
 * divided into reads. Small streams are tried at all pairs of split points, and random ones are
 * compared with reference_cut, a slow but simple version of the rule. Other tests cover a frame
 * spanning many reads, reset and the size cap. Most go through drain, which empties the cutter
 * after an append as a receive loop would.
 */
#include "net/frame_cutter.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Frames = std::vector<std::string>;

// Copies each frame, because the views die at the next append while the tests collect frames over
// many.
Frames drain(reef::FrameCutter& cutter)
{
    Frames out;
    while (auto f = cutter.next())
        out.emplace_back(*f);
    return out;
}

// The receive rule as first written: scan from 0 for the marker, cut, remove
// the frame from the front, scan from 0 again.
Frames reference_cut(std::string& buffer)
{
    // The buffer belongs to the caller and keeps the unread tail between calls. For "ab|end|c" the
    // marker is found at 2, "ab" is taken, seven bytes are erased and "c" stays.
    Frames out;
    for (;;) {
        std::size_t i = 0;
        bool found = false;
        // The size test comes first because size() - 4 is unsigned and would wrap for a shorter
        // buffer. The last start tried is size() - 5, where a marker just fits.
        for (; buffer.size() >= 5 && i < buffer.size() - 4; ++i) {
            if (buffer.compare(i, 5, "|end|") == 0) {
                found = true;
                break;
            }
        }
        if (!found)
            return out;
        out.push_back(buffer.substr(0, i));
        buffer.erase(0, i + 5);
    }
}

TEST(FrameCutter, TwoFramesInOneReadComeOutInOrder)
{
    reef::FrameCutter cutter;
    cutter.append(std::string_view("{\"a\":\"1\"}|end|\x05xyz|end|rest"));
    auto const first = cutter.next();
    auto const second = cutter.next();
    ASSERT_TRUE(first && second);
    // Both views stay valid until the next append.
    EXPECT_EQ(*first, "{\"a\":\"1\"}");
    EXPECT_EQ(*second, "\x05xyz");
    EXPECT_FALSE(cutter.next());
    EXPECT_EQ(cutter.pending(), "rest");
}

TEST(FrameCutter, EmptyPayloadsAndBytesAfterTheLastMarker)
{
    reef::FrameCutter cutter;
    cutter.append(std::string_view("|end||end|ab|en"));
    EXPECT_EQ(drain(cutter), (Frames{"", ""}));
    EXPECT_EQ(cutter.pending(), "ab|en");
    // Completes a marker split across two appends, which a scan resuming at the very end of the
    // old bytes would miss.
    cutter.append(std::string_view("d|"));
    EXPECT_EQ(drain(cutter), (Frames{"ab"}));
    EXPECT_EQ(cutter.pending(), "");
}

TEST(FrameCutter, EverySplitOfTheStreamGivesTheSameFrames)
{
    std::string const stream = "ab|end||end|{x}|end|||end|e|end|tail|en";
    // The fourth payload is a lone bar: in "||end|" the marker starts at the second bar, and the
    // first belongs to the payload.
    Frames const want{"ab", "", "{x}", "|", "e"};
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            reef::FrameCutter cutter;
            Frames got;
            // Where i, j or both lie at an end or coincide, some pieces are empty, so appending
            // nothing is covered as well.
            for (auto [from, to] : {std::pair{std::size_t(0), i}, {i, j}, {j, stream.size()}}) {
                cutter.append(std::string_view(stream).substr(from, to - from));
                for (auto& f : drain(cutter))
                    got.push_back(f);
            }
            ASSERT_EQ(got, want) << "split at " << i << ", " << j;
            ASSERT_EQ(cutter.pending(), "tail|en");
        }
    }
}

TEST(FrameCutter, AgreesWithTheRescanningRuleOnRandomStreams)
{
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 rng(7);
    // Few distinct bytes so that markers and near-markers are common.
    std::string const alphabet = "|end|x";
    for (int round = 0; round < 200; ++round) {
        std::string stream(std::uniform_int_distribution<int>(0, 3000)(rng), ' ');
        for (auto& c : stream)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        reef::FrameCutter cutter;
        std::string reference;
        Frames got, want;
        for (std::size_t at = 0; at < stream.size();) {
            auto const n = std::min(stream.size() - at, std::size_t(std::uniform_int_distribution<int>(1, 97)(rng)));
            cutter.append(std::string_view(stream).substr(at, n));
            reference.append(stream, at, n);
            at += n;
            for (auto& f : drain(cutter))
                got.push_back(f);
            for (auto& f : reference_cut(reference))
                want.push_back(f);
            ASSERT_EQ(got, want) << "round " << round;
            // Comparing the tails after each read catches a byte lost or doubled before it could
            // show in a finished frame.
            ASSERT_EQ(cutter.pending(), reference);
        }
    }
}

TEST(FrameCutter, LargeFrameOverManyReads)
{
    std::string big(4 << 20, '\0');
    // The period of 23 does not divide a page or a read, so a block moved to the wrong offset
    // changes the content. The letters run from a to w and cannot form a marker.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    // The short first frame means a cut precedes the large one, so the next append has to move the
    // pending bytes before the frame grows.
    std::string const stream = "s|end|" + big + "|end|t";
    std::vector<char> read_buffer(32768);
    reef::FrameCutter cutter;
    Frames got;
    for (std::size_t at = 0; at < stream.size(); at += read_buffer.size()) {
        auto const n = std::min(read_buffer.size(), stream.size() - at);
        // The same read buffer is overwritten each time, so the cutter must hold its own copy of
        // the bytes.
        std::copy_n(stream.data() + at, n, read_buffer.data());
        cutter.append(read_buffer.data(), n);
        for (auto& f : drain(cutter))
            got.push_back(std::move(f));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "s");
    // Compared as a bool so that a failure does not print 4 MiB.
    EXPECT_TRUE(got[1] == big);
    EXPECT_EQ(cutter.pending(), "t");
}

TEST(FrameCutter, ResetDropsBytesOfAnEarlierConnection)
{
    reef::FrameCutter cutter;
    cutter.append(std::string_view("{\"half\":\"fr|en"));
    cutter.reset();
    EXPECT_EQ(cutter.pending(), "");
    // Had the old tail survived, its "|en" and this "d|" would have formed a marker and produced a
    // frame mixing both connections.
    cutter.append(std::string_view("d|new|end|"));
    EXPECT_EQ(drain(cutter), (Frames{"d|new"}));
}

} // namespace

namespace {

// The cap counts payload bytes: a frame of exactly max_frame bytes is cut, and
// four pending bytes past it may still be the start of its marker.
TEST(FrameCutterCap, PayloadLongerThanTheCapIsOverIt)
{
    constexpr std::size_t cap = reef::FrameCutter::max_frame;
    struct Case {
        std::size_t payload;
        std::string tail;
        bool over;
    };
    // The limit is max_frame + 4 pending bytes. In the last case cap - 2 + 7 gives cap + 5, one
    // too many, although its end looks like the start of a marker.
    Case const cases[] = {
        {cap, "", false},
        {cap, "|end", false},
        {cap + 5, "", true},
        {cap - 2, "xyz|end", true}, // no marker: seven payload bytes follow
    };
    std::string const piece(32 * 1024, 'p');
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload);
        reef::FrameCutter cutter;
        for (std::size_t sent = 0; sent < c.payload; sent += piece.size()) {
            cutter.append(piece.data(), std::min(piece.size(), c.payload - sent));
            ASSERT_FALSE(cutter.next());
        }
        cutter.append(c.tail);
        EXPECT_FALSE(cutter.next());
        EXPECT_EQ(cutter.over_cap(), c.over);
        if (!c.over) {
            // Supplies what is still lacking of the marker, so the payload must come out at its
            // full size and the cap must no longer count it.
            cutter.append(c.tail.empty() ? "|end|" : "|");
            auto const frame = cutter.next();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->size(), c.payload);
            EXPECT_FALSE(cutter.over_cap());
        }
    }
}

} // namespace
