/*
 * Finds which 3D colliders touch and which one a ray along +z meets first. In the fixed step the
 * live colliders are reduced to world-space solids, tested pair by pair, and the touching pairs go
 * through m_pairs, whose changes wait in m_pending. The contacts stage then turns the ids in those
 * changes back into colliders and calls the hooks. It has to run before the next step, which
 * starts by clearing m_pending. Point queries use the same solids but read the scene directly, so
 * they need no earlier step.
 */
#include "engine/physics/physics_world_3d.hpp"

#include "engine/physics/collider_3d.hpp"
#include "engine/scene/transform_math.hpp"
#include "engine/scene/engine.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace reef {
namespace {

// World-space snapshot of one collider, valid only for the transform it was taken from. A sphere
// leaves u at zero, so the box routines must be given real boxes.
struct Solid {
    bool sphere;
    glm::vec3 c;
    glm::vec3 u[3]; // box axes
    glm::vec3 e;    // box half extents; sphere radius in x
};

// A collider that is neither a sphere nor a box keeps size zero and becomes a single point at its
// centre.
Solid solid_of(Collider3D const& col)
{
    SceneObject const& o = col.object();
    glm::mat4 const m = local_to_world(o);
    glm::vec3 const scale = glm::abs(world_scale(o));
    Solid s{};
    s.c = glm::vec3(m * glm::vec4(col.center, 1));
    if (auto* sphere = dynamic_cast<SphereCollider const*>(&col)) {
        s.sphere = true;
        // The absolute values keep mirrored objects valid: radius 0.5 under scale (1, -3, 2) gives
        // 0.5 * 3 = 1.5.
        s.e = glm::vec3(std::abs(sphere->radius) * std::max({scale.x, scale.y, scale.z}), 0, 0);
        return s;
    }
    glm::vec3 size{0, 0, 0};
    if (auto* box = dynamic_cast<BoxCollider const*>(&col))
        size = box->size;
    // The axes come from the rotation alone, so scale enters once, through the half extents, and
    // does not stretch the axes.
    glm::quat const r = o.world_rotation();
    for (int i = 0; i < 3; ++i) {
        glm::vec3 axis(0);
        axis[i] = 1;
        s.u[i] = r * axis;
    }
    // Half extents must not be negative, because closest_on_box clamps between -e and e. Size 2
    // under scale -3 gives 3.
    s.e = glm::abs(size) * scale * 0.5f;
    return s;
}

// Projects the offset from the centre onto each box axis and limits it to the half extent, then
// adds the parts up again. A point inside the box comes back as itself, at distance zero.
glm::vec3 closest_on_box(Solid const& b, glm::vec3 p)
{
    glm::vec3 d = p - b.c;
    glm::vec3 q = b.c;
    for (int i = 0; i < 3; ++i)
        q += std::clamp(glm::dot(d, b.u[i]), -b.e[i], b.e[i]) * b.u[i];
    return q;
}

// Separating axes of two oriented boxes.
bool boxes_overlap(Solid const& a, Solid const& b)
{
    float R[3][3], A[3][3];
    // Two nearly parallel edges have a cross product close to zero, which would leave rounding
    // noise compared with rounding noise. The small margin keeps such an axis from separating
    // boxes that do overlap.
    constexpr float eps = 1e-6f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.u[i], b.u[j]);
            A[i][j] = std::abs(R[i][j]) + eps;
        }
    glm::vec3 const d = b.c - a.c;
    // The centre offset in a's own axes, so that the tests below need only R and the half extents.
    float const t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
    // Face axes of a: the boxes are apart if the centre distance exceeds both reaches. Half
    // extents of 0.5 each reach about 1.0, so a distance of 1.2 separates them.
    for (int i = 0; i < 3; ++i)
        if (std::abs(t[i]) > a.e[i] + b.e[0] * A[i][0] + b.e[1] * A[i][1] + b.e[2] * A[i][2])
            return false;
    // Face axes of b, with the offset carried over from a's axes through the columns of R.
    for (int j = 0; j < 3; ++j)
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
            a.e[0] * A[0][j] + a.e[1] * A[1][j] + a.e[2] * A[2][j] + b.e[j])
            return false;
    // The nine cross products of an edge of a with an edge of b. They catch boxes that pass each
    // other edge to edge, which no face axis separates.
    for (int i = 0; i < 3; ++i) {
        int const i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int const j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float const ra = a.e[i1] * A[i2][j] + a.e[i2] * A[i1][j];
            float const rb = b.e[j1] * A[i][j2] + b.e[j2] * A[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb)
                return false;
        }
    }
    return true;
}

// Compares squared distances, which saves the square root, and counts exact touching as overlap
// for spheres.
bool overlap(Solid const& a, Solid const& b)
{
    if (a.sphere && b.sphere) {
        float const r = a.e.x + b.e.x;
        glm::vec3 const d = a.c - b.c;
        return glm::dot(d, d) <= r * r;
    }
    if (a.sphere || b.sphere) {
        // Sorts the mixed case so that one test serves both argument orders.
        Solid const& s = a.sphere ? a : b;
        Solid const& box = a.sphere ? b : a;
        glm::vec3 const d = s.c - closest_on_box(box, s.c);
        return glm::dot(d, d) <= s.e.x * s.e.x;
    }
    return boxes_overlap(a, b);
}

// Entry of the line (x, y, t) into the solid, or false.
bool enter_along_z(Solid const& s, glm::vec2 p, float& z)
{
    if (s.sphere) {
        float const dx = p.x - s.c.x, dy = p.y - s.c.y, r = s.e.x;
        float const d2 = dx * dx + dy * dy;
        if (d2 > r * r)
            return false;
        // The smaller root is the side met first when moving along +z. Radius 0.5 centred at (0.2,
        // 0, 0) and the point (0, 0) give 0 - sqrt(0.25 - 0.04), about -0.46.
        z = s.c.z - std::sqrt(r * r - d2);
        return true;
    }
    // Cuts the line down to the part between each pair of opposite faces; it hits the box if
    // something is left after all three axes.
    float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
    // The line starts at z = 0 with direction (0, 0, 1), so its parameter is the world z itself.
    glm::vec3 const o = glm::vec3(p, 0) - s.c;
    for (int i = 0; i < 3; ++i) {
        float const ol = glm::dot(o, s.u[i]);
        float const dl = s.u[i].z;
        // The line runs parallel to these two faces, so dividing by dl would be meaningless. It
        // lies between them for its whole length or misses the box.
        if (std::abs(dl) < 1e-7f) {
            if (std::abs(ol) > s.e[i])
                return false;
            continue;
        }
        // For an unrotated box at z = 5 with half extent 0.5, ol is -5 and dl is 1, giving 4.5 and
        // 5.5. A negative dl reverses the two, hence the swap.
        float t1 = (-s.e[i] - ol) / dl, t2 = (s.e[i] - ol) / dl;
        if (t1 > t2)
            std::swap(t1, t2);
        lo = std::max(lo, t1);
        hi = std::min(hi, t2);
        if (lo > hi)
            return false;
    }
    z = lo;
    return true;
}

} // namespace

void PhysicsWorld3D::run_stage(Engine& engine, FrameStage stage)
{
    if (stage == FrameStage::fixed_step)
        step(engine);
    else if (stage == FrameStage::contacts)
        deliver(engine);
}

void PhysicsWorld3D::rescan(Engine& engine)
{
    m_generation = engine.tree_generation();
    // Dead colliders go first: a new one may sit at the same address and would otherwise inherit
    // the old id and its pairs. The stale pointer serves only as a map key here.
    for (auto const& e : m_entries)
        if (!e.ref) {
            m_ids.erase(e.collider);
            m_pairs.forget(e.id);
        }
    std::vector<Entry> next;
    for (auto* c : all_colliders_3d(engine)) {
        // A collider already known keeps its id across rescans, so its running contacts go on; the
        // counter moves only for new ones.
        auto [it, added] = m_ids.emplace(c, m_next_id);
        if (added)
            ++m_next_id;
        next.push_back({it->second, c, c});
    }
    // Colliders still alive but no longer in the scene (removed, deactivated).
    for (auto const& e : m_entries)
        if (e.ref && std::none_of(next.begin(), next.end(), [&](Entry const& n) { return n.id == e.id; })) {
            // If the collider returns to the scene later it is given a new id and starts without
            // contacts.
            m_ids.erase(e.collider);
            m_pairs.forget(e.id);
        }
    m_entries = std::move(next);
}

void PhysicsWorld3D::step(Engine& engine)
{
    m_pending.clear();
    // The list is rebuilt only when the tree has changed; the enabled state is checked in every
    // step below.
    if (engine.tree_generation() != m_generation)
        rescan(engine);
    // Holds pointers into m_entries, which must not change until the pairs have been built.
    std::vector<std::pair<Entry const*, Solid>> live;
    for (auto const& e : m_entries)
        if (e.collider->is_active_and_enabled())
            live.emplace_back(&e, solid_of(*e.collider));
    std::vector<ContactPair> touching;
    for (std::size_t i = 0; i < live.size(); ++i)
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            auto const& [a, sa] = live[i];
            auto const& [b, sb] = live[j];
            // Colliders on the same object do not make contact with each other.
            if (&a->collider->object() == &b->collider->object() || !overlap(sa, sb))
                continue;
            bool const trigger = a->collider->is_trigger || b->collider->is_trigger;
            // The smaller id goes first, so a pair looks the same whatever the tree order: ids 7
            // and 3 become (3, 7).
            touching.push_back({std::min(a->id, b->id), std::max(a->id, b->id),
                                trigger ? ContactKind::trigger_3d : ContactKind::collision_3d});
        }
    auto const& changes = m_pairs.update(std::move(touching));
    m_pending.assign(changes.begin(), changes.end());
}

void PhysicsWorld3D::deliver(Engine& engine)
{
    std::vector<ContactChange> changes;
    // Takes the list out of the member before any hook runs, so a hook that gets back into step
    // cannot alter the list being walked.
    changes.swap(m_pending);
    // Looked up again for each change, because an earlier hook may have destroyed the collider.
    // The weak reference is checked before the raw pointer is handed out.
    auto find = [&](std::uint64_t id) -> Collider3D* {
        for (auto const& e : m_entries)
            if (e.id == id)
                return e.ref ? e.collider : nullptr;
        return nullptr;
    };
    for (auto const& ch : changes) {
        Collider3D* a = find(ch.pair.a);
        Collider3D* b = find(ch.pair.b);
        if (a && b)
            deliver_contact(engine, ch.pair.kind, ch.phase, {&a->object(), a}, {&b->object(), b});
    }
}

SceneObject* PhysicsWorld3D::collider_at(Engine const& engine, glm::vec2 point, float* z) const
{
    SceneObject* best = nullptr;
    float best_z = 0;
    // The list of the last step may be stale; the scene is asked directly.
    for (auto* c : all_colliders_3d(engine)) {
        if (!c->is_active_and_enabled())
            continue;
        float hit = 0;
        // The strict comparison keeps the collider listed first when two are entered at the same
        // z.
        if (enter_along_z(solid_of(*c), point, hit) && (!best || hit < best_z)) {
            best = &c->object();
            best_z = hit;
        }
    }
    // Without a hit the caller's z stays untouched.
    if (best && z)
        *z = best_z;
    return best;
}

} // namespace reef
