// The dev server's stand-in writes kind bytes of its own; they must be the
// catalogue's, or the stand-in tests something the client never reads.
#include "net/game_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <variant>

namespace {

TEST(GameServerKinds, TheStandInsKindsAreTheCatalogues)
{
    std::ifstream in(REEF_SOURCE_DIR "/tools/devserver/game_server.py");
    ASSERT_TRUE(in) << "cannot read tools/devserver/game_server.py";
    std::stringstream text;
    text << in.rdbuf();
    auto const all = text.str();
    auto const begin = all.find("\nKINDS = {\n");
    ASSERT_NE(begin, std::string::npos) << "game_server.py has no KINDS table";
    auto const end = all.find("\n}", begin);
    ASSERT_NE(end, std::string::npos);
    std::string const table = all.substr(begin, end - begin);

    std::regex const entry(R"re(\n    "([^"]+)": (\d+),)re");
    int entries = 0;
    for (std::sregex_iterator it(table.begin(), table.end(), entry), last; it != last; ++it) {
        ++entries;
        auto const name = (*it)[1].str();
        auto const kind = std::stoi((*it)[2].str());
        if (name == "fish_batch") {
            EXPECT_EQ(kind, reef::wire::fish_batch_kind);
            continue;
        }
        auto const msg = reef::wire::make_message(name);
        ASSERT_TRUE(msg) << "the catalogue has no class " << name;
        EXPECT_EQ(kind, std::visit([](auto const& m) { return int(m.kind); }, *msg)) << name;
    }
    // Every line of the table is an entry, so none is skipped unchecked.
    EXPECT_EQ(entries, std::count(table.begin(), table.end(), '\n') - 1);
    EXPECT_GE(entries, 5);
}

} // namespace
