/*
 * Describes mesh components as text and gathers the meshes of an object tree for combine_meshes(),
 * walking the tree with an explicit stack instead of recursion.
 */
#include "engine/mesh/mesh_filter.hpp"

#include "engine/base/dict.hpp"
#include "engine/scene/scene_object.hpp"
#include "engine/scene/transform_math.hpp"

#include <cstdio>

namespace reef {

void MeshFilter::describe(Dict& out) const
{
    if (!shared_mesh) {
        out.set("mesh", "none");
        return;
    }
    out.set("mesh", shared_mesh->name);
    out.set("vertices", std::to_string(shared_mesh->vertices.size()));
    out.set("sub_meshes", std::to_string(shared_mesh->effective_sub_meshes().size()));
}

void MeshRenderer::describe(Dict& out) const
{
    if (!material) {
        out.set("material", "none");
        return;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%g, %g, %g, %g]", double(material->color.r), double(material->color.g),
                  double(material->color.b), double(material->color.a));
    out.set("material", material->name);
    out.set("color", buf);
}

std::vector<CombineEntry> mesh_filter_entries(SceneObject const& root)
{
    std::vector<CombineEntry> out;
    std::vector<SceneObject const*> stack{&root};
    while (!stack.empty()) {
        SceneObject const* o = stack.back();
        stack.pop_back();
        // Skips the whole subtree, since the children are not pushed either.
        if (o->destroyed())
            continue;
        // A filter without a mesh still yields an entry, with a null mesh that combine_meshes()
        // passes over.
        for (auto* f : o->get_components<MeshFilter>())
            out.push_back({f->shared_mesh, local_to_world(*o)});
        // Pushed in reverse so the first child is popped first: children A, B come out as A, A's
        // descendants, then B.
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

} // namespace reef
