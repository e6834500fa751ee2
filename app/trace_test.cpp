/*
 * Checks credential masking on plain strings, then the lines that end up in a real trace file. The
 * file tests let their Trace go out of scope in an inner block, which closes the file, and only
 * then read the text back, remove the file and search for fragments of JSON.
 */
#include "app/trace.hpp"

#include <gtest/gtest.h>

using reef::mask_credentials;

TEST(Trace, CredentialsAreMasked)
{
    // The replacement keeps the key as spelled, Password included, and leaves other fields such as
    // uid alone. A cookie given as an object is replaced whole.
    struct Case {
        char const* in;
        char const* out;
    } cases[] = {
        {R"({"session_id":"abc123","uid":"7"})", R"({"session_id":"***","uid":"7"})"},
        {R"(cookie PHPSESSID=9f8e; path=/)", R"(cookie PHPSESSID=***; path=/)"},
        {R"({"cookie":{"PHPSESSID":"x"},"url":"u"})", R"({"cookie":"***","url":"u"})"},
        {R"({"Password" : "hunter2"})", R"({"Password" : "***"})"},
        {"plain text stays", "plain text stays"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(mask_credentials(c.in), c.out) << c.in;
}

#include "app/scenario.hpp"
#include "engine/physics/collider_2d.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/physics/rigid_body_2d.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string read_all(std::string const& path)
{
    // A file that cannot be opened gives an empty string, on which the searches for expected lines
    // fail.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(Trace, ContactsAndTheDumpShowCollidersAndBodies)
{
    using namespace reef;
    std::string const path = testing::TempDir() + "trace_contact.jsonl";
    {
        // Declared before the engine, so it outlives the engine that reports to it.
        Trace trace(path);
        PhysicsSystems physics;
        Engine engine;
        engine.set_observer(&trace);
        physics.attach(engine);
        auto& field = engine.create_object("Field");
        auto& plane = engine.create_object("Plane", &field);
        plane.add_component<BoxCollider2D>().is_trigger = true;
        plane.add_component<RigidBody2D>().body_type = BodyType2D::kinematic;
        auto& enemy = engine.create_object("Enemy");
        enemy.local_position = {5, 0, 0};
        enemy.add_component<CircleCollider2D>().is_trigger = true;
        engine.run_frames(2, 0.02);
        // The enemy starts five units away; at 0.5 its centre lies on the edge of the plane's 1 x
        // 1 box, so the overlap begins. The further frames give a stay the chance to show up.
        enemy.local_position.x = 0.5f;
        engine.run_frames(3, 0.02);

        std::string const dump = dump_tree(engine);
        EXPECT_NE(dump.find("(BoxCollider2D offset=\"[0, 0]\" trigger=\"true\" enabled=\"true\" size=\"[1, 1]\")"),
                  std::string::npos)
            << dump;
        EXPECT_NE(dump.find("(RigidBody2D type=\"kinematic\" position=\"[0, 0]\""), std::string::npos) << dump;
        EXPECT_NE(dump.find("(CircleCollider2D offset=\"[0, 0]\" trigger=\"true\""), std::string::npos) << dump;
        engine.set_observer(nullptr);
    }
    std::string const text = read_all(path);
    std::remove(path.c_str());
    EXPECT_NE(text.find(R"("ev":"contact","kind":"trigger_2d","phase":"begin","a":"Field/Plane","b":"Enemy")"),
              std::string::npos)
        << text;
    // Stays are not traced.
    EXPECT_EQ(text.find(R"("phase":"stay")"), std::string::npos) << text;
}

TEST(Trace, AFrameByFrameFadeKeepsItsTenthStepsAndItsEnds)
{
    using namespace reef;
    std::string const path = testing::TempDir() + "trace_slider.jsonl";
    {
        Trace trace(path);
        Engine engine;
        auto& bar = engine.create_object("Bar");
        // std::to_string prints six decimals, hence 1.000000 in the check for the end.
        for (int i = 0; i <= 100; ++i) // a fade from 0 to 1 over 100 frames
            trace.on_ui_changed(bar, "alpha", std::to_string(i / 100.0));
        trace.on_ui_changed(bar, "alpha", "0.95"); // back down, under a step
        trace.on_ui_changed(bar, "text", "a");
        trace.on_ui_changed(bar, "text", "b"); // texts are every change
    }
    std::string const text = read_all(path);
    std::remove(path.c_str());
    auto count = [&](std::string const& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // The first value, nine steps and the end. In doubles 0.3 - 0.2 falls just below 0.1, so 0.31
    // is written instead of 0.3; a count of lines does not depend on that. Going back to 0.95 is a
    // change of 0.05 and adds no line.
    EXPECT_EQ(count(R"("ev":"alpha")"), 11u) << text; // 0, 0.1 … 0.9, 1
    EXPECT_NE(text.find(R"("value":"1.000000")"), std::string::npos) << "the end is traced";
    EXPECT_EQ(count(R"("ev":"text")"), 2u);
}
