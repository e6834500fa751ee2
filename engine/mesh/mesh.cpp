/*
 * Validates meshes, builds a cube and joins several meshes into one. combine_meshes() runs check()
 * on each source first, so its copying loop can index without tests. It reads sub-meshes through
 * effective_sub_meshes(), which gives a mesh without any the same shape as the others.
 */
#include "engine/mesh/mesh.hpp"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <array>
#include <limits>

namespace reef {

std::vector<SubMesh> Mesh::effective_sub_meshes() const
{
    if (!sub_meshes.empty())
        return sub_meshes;
    return {SubMesh{0, static_cast<std::uint32_t>(indices.size())}};
}

bool Mesh::check(std::string& error) const
{
    std::string const who = "mesh \"" + name + "\": ";
    if (!normals.empty() && normals.size() != vertices.size()) {
        error = who + std::to_string(normals.size()) + " normals for " + std::to_string(vertices.size()) + " vertices";
        return false;
    }
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size()) {
            error = who + "index " + std::to_string(i) + " is " + std::to_string(indices[i]) + ", past " +
                    std::to_string(vertices.size()) + " vertices";
            return false;
        }
    for (std::size_t i = 0; i < sub_meshes.size(); ++i) {
        auto const& s = sub_meshes[i];
        // Added in 64 bits: 4294967295 + 2 would wrap to 1 in 32 bits and pass.
        if (std::uint64_t(s.first_index) + s.index_count > indices.size()) {
            error = who + "sub-mesh " + std::to_string(i) + " runs past " + std::to_string(indices.size()) + " indices";
            return false;
        }
    }
    return true;
}

Mesh make_cube_mesh()
{
    Mesh m;
    m.name = "Cube";
    std::array<glm::vec3, 6> const normals{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (glm::vec3 n : normals) {
        // Two axes in the face, so that u × v = n (counter-clockwise seen from outside).
        glm::vec3 const u = std::abs(n.y) > 0.5f ? glm::vec3(0, 0, n.y) : glm::vec3(-n.z, 0, n.x);
        // For n = (1, 0, 0), u is (0, 0, 1) and v is (0, -1, 0), so the first corner is (0.5, 0.5,
        // -0.5).
        glm::vec3 const v = glm::cross(n, u);
        auto const base = static_cast<std::uint32_t>(m.vertices.size());
        for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            m.vertices.push_back(0.5f * (n + c.x * u + c.y * v));
            m.normals.push_back(n);
        }
        // Two triangles share the diagonal from corner 0 to 2; the second face, with base 4, gets
        // 4, 5, 6, 4, 6, 7.
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            m.indices.push_back(base + k);
    }
    return m;
}

bool combine_meshes(std::vector<CombineEntry> const& entries, bool merge_sub_meshes, Mesh& out, std::string& error)
{
    std::size_t vertices = 0, indices = 0;
    // The result has normals only if every mesh has them, as a partly filled list would break the
    // one-per-vertex rule.
    bool normals = !entries.empty();
    for (auto const& e : entries) {
        if (!e.mesh)
            continue;
        if (!e.mesh->check(error))
            return false;
        vertices += e.mesh->vertices.size();
        indices += e.mesh->indices.size();
        normals = normals && e.mesh->normals.size() == e.mesh->vertices.size();
    }
    if (vertices > std::numeric_limits<std::uint32_t>::max()) {
        error = "combined mesh: " + std::to_string(vertices) + " vertices do not fit 32-bit indices";
        return false;
    }
    // Built apart and moved into out at the end, so out stays as it was on failure.
    Mesh m;
    m.name = "Combined Mesh";
    m.vertices.reserve(vertices);
    m.indices.reserve(indices);
    if (normals)
        m.normals.reserve(vertices);
    for (auto const& e : entries) {
        if (!e.mesh)
            continue;
        Mesh const& src = *e.mesh;
        auto const base = static_cast<std::uint32_t>(m.vertices.size());
        for (glm::vec3 const& v : src.vertices)
            m.vertices.emplace_back(e.transform * glm::vec4(v, 1));
        if (normals) {
            // With uneven scale the plain matrix would tilt normals off their surface; the inverse
            // transpose keeps them perpendicular, and normalizing undoes the length change.
            glm::mat3 const n = glm::transpose(glm::inverse(glm::mat3(e.transform)));
            for (glm::vec3 const& v : src.normals)
                m.normals.push_back(glm::normalize(n * v));
        }
        // Only the indices the sub-meshes cover are part of the mesh.
        for (SubMesh const& s : src.effective_sub_meshes()) {
            // Source indices count from the source's own first vertex, hence the added base: after
            // a 24-vertex cube, index 3 becomes 27.
            auto const first = static_cast<std::uint32_t>(m.indices.size());
            for (std::uint32_t i = 0; i < s.index_count; ++i)
                m.indices.push_back(base + src.indices[s.first_index + i]);
            if (!merge_sub_meshes)
                m.sub_meshes.push_back({first, s.index_count});
        }
    }
    if (merge_sub_meshes)
        m.sub_meshes.push_back({0, static_cast<std::uint32_t>(m.indices.size())});
    out = std::move(m);
    return true;
}

} // namespace reef
