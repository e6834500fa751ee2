#pragma once
// Meshes as data: vertices (with optional normals of the same count), one
// index list of triangles, and sub-meshes as ranges of that list (a mesh
// without any is one sub-mesh over all indices). Combining copies several
// meshes into one, each through its own matrix. Plain values, any thread.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reef {

struct SubMesh {
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    bool operator==(SubMesh const&) const = default;
};

struct Mesh {
    std::string name;
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals; // empty or one per vertex
    std::vector<std::uint32_t> indices;
    std::vector<SubMesh> sub_meshes;

    // The sub-meshes as they count: the stored ones, or one over all indices.
    std::vector<SubMesh> effective_sub_meshes() const;
    // False with the reason when an index or a range points outside the data.
    bool check(std::string& error) const;
};

// A unit cube centred on the origin: 24 vertices (4 per face, with normals),
// 36 indices, one sub-mesh.
Mesh make_cube_mesh();

struct CombineEntry {
    std::shared_ptr<Mesh const> mesh;
    glm::mat4 transform{1}; // the entry's local-to-world matrix
};

// All entries in order into one mesh: positions through each matrix, normals
// through its inverse transpose. Merged, the result has one sub-mesh; else
// one per sub-mesh of every entry, in order. Entries without a mesh are
// skipped; a mesh that fails check() is refused with the reason (no partial
// result).
bool combine_meshes(std::vector<CombineEntry> const& entries, bool merge_sub_meshes, Mesh& out, std::string& error);

} // namespace reef
