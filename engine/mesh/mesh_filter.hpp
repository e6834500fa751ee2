#pragma once
// The mesh of a scene object (MeshFilter) and how it is drawn (MeshRenderer
// with its material). Meshes and materials are shared: clones and combined
// entries point at the same data. The renderer reads them; Main thread.
#include "engine/mesh/mesh.hpp"
#include "engine/scene/component.hpp"
#include "engine/scene/ui_elements.hpp"

#include <memory>
#include <string>

namespace reef {

class MeshFilter : public Cloneable<MeshFilter> {
public:
    std::shared_ptr<Mesh> shared_mesh;
    void describe(Dict& out) const override;
};

struct Material {
    std::string name;
    Color color;
};

class MeshRenderer : public Cloneable<MeshRenderer> {
public:
    std::shared_ptr<Material> material;
    void describe(Dict& out) const override;
};

// The entries for every mesh filter of root and its descendants (root
// first, then tree order), each with its object's local-to-world matrix.
std::vector<CombineEntry> mesh_filter_entries(SceneObject const& root);

} // namespace reef
