/*
 * Tests the masking on plain strings and the contact events through a real trace file. The second
 * test runs a small physics scene with a Trace as the engine's observer, checks the tree dump
 * while the engine lives, and reads the file once the Trace has closed it.
 */
#include "app/trace.hpp"

#include <gtest/gtest.h>

using reef::mask_credentials;

// The table covers both patterns: a quoted value, a cookie pair ended by a semicolon, and an
// object replaced as a whole by one string. "Password" with a space before the colon shows that
// case is ignored and spacing kept.
TEST(Trace, CredentialsAreMasked)
{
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

// A file that cannot be opened yields an empty string, so the search for the contact line then
// fails.
std::string read_all(std::string const& path)
{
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
        // Five units from the plane there is no overlap in the first two frames. At x = 0.5 the
        // circle's centre lies on the edge of the 1 by 1 box, so the contact begins within the
        // next three.
        enemy.local_position = {5, 0, 0};
        enemy.add_component<CircleCollider2D>().is_trigger = true;
        engine.run_frames(2, 0.02);
        enemy.local_position.x = 0.5f;
        engine.run_frames(3, 0.02);

        std::string const dump = dump_tree(engine);
        EXPECT_NE(dump.find("(BoxCollider2D offset=\"[0, 0]\" trigger=\"true\" enabled=\"true\" size=\"[1, 1]\")"),
                  std::string::npos)
            << dump;
        EXPECT_NE(dump.find("(RigidBody2D type=\"kinematic\" position=\"[0, 0]\""), std::string::npos) << dump;
        EXPECT_NE(dump.find("(CircleCollider2D offset=\"[0, 0]\" trigger=\"true\""), std::string::npos) << dump;
        // Detached here so that tearing down the engine adds no events to the trace.
        engine.set_observer(nullptr);
    }
    std::string const text = read_all(path);
    std::remove(path.c_str());
    // The search starts at "ev" because the fields before it, among them the wall clock, differ
    // from run to run.
    EXPECT_NE(text.find(R"("ev":"contact","kind":"trigger_2d","phase":"begin","a":"Field/Plane","b":"Enemy")"),
              std::string::npos)
        << text;
    // Stays are not traced.
    EXPECT_EQ(text.find(R"("phase":"stay")"), std::string::npos) << text;
}
