/*
 * Tests the way from an object tree through mesh_filter_entries() to a combined mesh, the refusal
 * of broken meshes, and the text of describe(). The expected numbers follow from the unit cube's
 * 24 vertices and 36 indices.
 */
#include "engine/mesh/mesh_filter.hpp"
#include "engine/base/dict.hpp"
#include "engine/scene/engine.hpp"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>

using namespace reef;

namespace {

// Compares each coordinate within 0.00001, because rotation leaves small rounding errors.
bool has_vertex(Mesh const& m, glm::vec3 v)
{
    return std::any_of(m.vertices.begin(), m.vertices.end(),
                       [&](glm::vec3 const& p) { return glm::all(glm::lessThan(glm::abs(p - v), glm::vec3(1e-5f))); });
}

} // namespace

TEST(Mesh, CombinedTwoCubesFromAnObjectTreeAreTransformedAndMerged)
{
    Engine e;
    auto cube = std::make_shared<Mesh>(make_cube_mesh());
    auto& root = e.create_object("Root");
    root.local_position = {10, 0, 0};
    root.add_component<MeshFilter>().shared_mesh = cube;
    auto& child = e.create_object("Child", &root);
    child.local_position = {0, 5, 0};
    child.local_scale = {2, 2, 2};
    child.local_rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    child.add_component<MeshFilter>().shared_mesh = cube;

    // Root comes first, so its cube fills vertices 0 to 23 and the child's 24 to 47.
    auto entries = mesh_filter_entries(root);
    ASSERT_EQ(entries.size(), 2u);
    Mesh combined;
    std::string error;
    ASSERT_TRUE(combine_meshes(entries, true, combined, error)) << error;
    EXPECT_EQ(combined.vertices.size(), 48u);
    EXPECT_EQ(combined.indices.size(), 72u);
    ASSERT_EQ(combined.sub_meshes.size(), 1u);
    EXPECT_EQ(combined.sub_meshes[0], (SubMesh{0, 72}));
    // The root's cube around (10, 0, 0); the child's twice as large around (10, 5, 0).
    EXPECT_TRUE(has_vertex(combined, {10.5f, 0.5f, 0.5f}));
    // The child's half-size is 0.5 * 2 = 1, so it spans 9 to 11 in x, 4 to 6 in y and -1 to 1 in
    // z; this and the next point are opposite corners.
    EXPECT_TRUE(has_vertex(combined, {11, 6, 1}));
    EXPECT_TRUE(has_vertex(combined, {9, 4, -1}));
    // A corner of the cube before any matrix, which would show up if the root's offset were not
    // applied.
    EXPECT_FALSE(has_vertex(combined, {0.5f, 0.5f, 0.5f}));
    // The second cube's indices point at its own vertices.
    EXPECT_TRUE(std::all_of(combined.indices.begin() + 36, combined.indices.end(),
                            [](std::uint32_t i) { return i >= 24 && i < 48; }));
    // The child's +x face turned to +y; its normals stay unit length.
    EXPECT_NEAR(glm::length(combined.normals[24]), 1, 1e-5);
    // Vertex 24 is the child's first, from the +x face; a quarter turn about z takes (1, 0, 0) to
    // (0, 1, 0).
    EXPECT_NEAR(combined.normals[24].y, 1, 1e-5);

    ASSERT_TRUE(combine_meshes(entries, false, combined, error)) << error;
    EXPECT_EQ(combined.sub_meshes, (std::vector<SubMesh>{{0, 36}, {36, 36}}));
}

TEST(Mesh, CombiningRefusesAMeshThatPointsOutsideItsData)
{
    auto bad = std::make_shared<Mesh>(make_cube_mesh());
    bad->name = "broken";
    // With 24 vertices the highest valid index is 23, so 24 is the first one past the end.
    bad->indices[5] = 24;
    Mesh out;
    out.name = "untouched";
    std::string error;
    EXPECT_FALSE(combine_meshes({{bad, glm::mat4(1)}}, true, out, error));
    EXPECT_NE(error.find("mesh \"broken\": index 5 is 24"), std::string::npos) << error;
    EXPECT_EQ(out.name, "untouched");

    // The index is made valid again so that check() gets as far as the sub-mesh, where 30 + 10 =
    // 40 exceeds 36.
    bad->indices[5] = 0;
    bad->sub_meshes = {{30, 10}};
    EXPECT_FALSE(combine_meshes({{bad, glm::mat4(1)}}, true, out, error));
    EXPECT_NE(error.find("sub-mesh 0 runs past 36"), std::string::npos) << error;
}

TEST(Mesh, RendererMaterialColourAndFilterShowInDescribe)
{
    Engine e;
    auto& o = e.create_object("Thing");
    auto material = std::make_shared<Material>(Material{"Red", {1, 0, 0, 1}});
    o.add_component<MeshRenderer>().material = material;
    o.add_component<MeshFilter>().shared_mesh = std::make_shared<Mesh>(make_cube_mesh());
    // Changed after the component got it: the renderer shares the material, so describe() shows
    // the new colour.
    material->color = {0, 0, 0, 0};
    Dict d;
    o.get_component<MeshRenderer>()->describe(d);
    EXPECT_EQ(d.get("color"), "[0, 0, 0, 0]");
    Dict f;
    o.get_component<MeshFilter>()->describe(f);
    EXPECT_EQ(f.get("vertices"), "24");
}
