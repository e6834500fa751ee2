/*
 * Mirrors the colliders and rigid bodies of the scene in a Box2D world and carries the results
 * back. An object with an enabled collider or a rigid body gets one Body, and each of its
 * colliders one Fixture known by a lasting id. In the fixed step stage, sync() rescans the tree if
 * it changed and pushes component values and moved transforms into Box2D; step() then advances the
 * world, writes poses back and queues the contact changes. The contacts stage delivers that queue
 * by looking the ids up again, so colliders may vanish in between.
 */
#include "engine/physics/physics_world_2d.hpp"

#include "engine/physics/collider_2d.hpp"
#include "engine/physics/rigid_body_2d.hpp"
#include "engine/scene/transform_math.hpp"
#include "engine/scene/engine.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace reef {
namespace {

// Position and z angle as Box2D sees them. The comparison is exact on purpose: the pose stored
// after a step is compared with the transform later, and any difference means that something else
// moved the object.
struct Pose {
    b2Vec2 p{0, 0};
    float angle = 0;
    bool operator==(Pose const& o) const { return p.x == o.p.x && p.y == o.p.y && angle == o.angle; }
};

Pose pose_of(SceneObject const& o)
{
    glm::vec3 const p = o.world_position();
    return {{p.x, p.y}, z_angle(o.world_rotation())};
}

// The value none stands for a collider that is neither box nor circle; it gets no Box2D fixture.
enum class ShapeKind { none, box, circle };

// A collider's shape in its body's frame, scale applied.
struct Shape {
    ShapeKind kind = ShapeKind::none;
    b2Vec2 offset{0, 0};
    b2Vec2 size{0, 0}; // half extents, or radius in x
    bool trigger = false;
    int group = 0;
    // Decides whether an existing fixture can stay. It has to cover every field that make_fixture
    // uses, or a change to that field would never reach Box2D.
    bool operator==(Shape const& o) const
    {
        return kind == o.kind && offset.x == o.offset.x && offset.y == o.offset.y && size.x == o.size.x &&
               size.y == o.size.y && trigger == o.trigger && group == o.group;
    }
};

// The offset keeps the sign of the scale, so a mirrored object mirrors it, while sizes use
// absolute values. With a scale of -2 in x, an offset of 0.5 becomes -1 and a width of 1 gives a
// half extent of 1.
Shape shape_of(Collider2D const& c, glm::vec3 scale)
{
    Shape s;
    s.offset = {c.offset.x * scale.x, c.offset.y * scale.y};
    s.trigger = c.is_trigger;
    // Zero and negative groups both mean no group.
    s.group = c.contact_group > 0 ? c.contact_group : 0;
    if (auto* box = dynamic_cast<BoxCollider2D const*>(&c)) {
        s.kind = ShapeKind::box;
        s.size = {std::abs(box->size.x * scale.x) / 2, std::abs(box->size.y * scale.y) / 2};
    } else if (auto* circle = dynamic_cast<CircleCollider2D const*>(&c)) {
        s.kind = ShapeKind::circle;
        // A circle cannot become an ellipse, so the larger scale wins: radius 0.5 under a scale of
        // (3, 1) gives 1.5.
        s.size = {std::abs(circle->radius) * std::max(std::abs(scale.x), std::abs(scale.y)), 0};
    }
    return s;
}

// Builds the fixture on the body, or returns null for a shape of kind none. The density of 1 makes
// a body's mass equal to the area of its shapes.
b2Fixture* make_fixture(b2Body& body, Shape const& s, std::uint64_t id)
{
    b2FixtureDef def;
    def.isSensor = s.trigger;
    def.density = 1;
    // Box2D's negative group: members never collide with one another.
    if (s.group > 0)
        def.filter.groupIndex = static_cast<int16>(-std::min(s.group, 32767));
    // The id travels with the fixture, so collect_contacts can name a collider without holding a
    // pointer to it.
    def.userData.pointer = static_cast<std::uintptr_t>(id);
    // Box2D needs a shape of some extent; a collider sized zero is a speck.
    b2PolygonShape box;
    b2CircleShape circle;
    if (s.kind == ShapeKind::box) {
        box.SetAsBox(std::max(s.size.x, b2_linearSlop), std::max(s.size.y, b2_linearSlop), s.offset, 0);
        def.shape = &box;
    } else if (s.kind == ShapeKind::circle) {
        circle.m_p = s.offset;
        circle.m_radius = std::max(s.size.x, b2_linearSlop);
        def.shape = &circle;
    } else {
        return nullptr;
    }
    // CreateFixture clones the shape, so the local shapes above may go out of scope.
    return body.CreateFixture(&def);
}

b2BodyType box2d_type(BodyType2D t)
{
    switch (t) {
    case BodyType2D::dynamic:
        return b2_dynamicBody;
    case BodyType2D::kinematic:
        return b2_kinematicBody;
    case BodyType2D::static_body:
        return b2_staticBody;
    }
    return b2_staticBody;
}

} // namespace

// The raw collider pointer serves for comparison and may be followed only while ref is live. The
// id outlasts rebuilds of the Box2D fixture, which is null until the first sync_body.
struct PhysicsWorld2D::Fixture {
    std::uint64_t id;
    Collider2D* collider;
    WeakRef<Collider2D> ref;
    Body* body;
    b2Fixture* fixture = nullptr;
    Shape shape;
};

// The b2Body of one scene object. The field last holds the pose on which transform and Box2D last
// agreed; dropped marks a body for removal once the loop in rescan is over.
struct PhysicsWorld2D::Body {
    SceneObject* object;
    b2Body* body;
    RigidBody2D* rb = nullptr;
    WeakRef<RigidBody2D> rb_ref;
    std::vector<std::unique_ptr<Fixture>> fixtures;
    Pose last;
    bool dropped = false;

    // The object is held by a raw pointer, so its life is judged by its components: one live
    // reference among them is enough.
    bool alive() const
    {
        if (rb_ref)
            return true;
        return std::any_of(fixtures.begin(), fixtures.end(), [](auto const& f) { return bool(f->ref); });
    }
};

PhysicsWorld2D::PhysicsWorld2D(glm::vec2 gravity) : m_world(std::make_unique<b2World>(b2Vec2(gravity.x, gravity.y))) {}

// Runs before m_world is freed, so velocities can still be read. Components that outlive the world
// keep theirs and are left without a pointer into it.
PhysicsWorld2D::~PhysicsWorld2D()
{
    for (auto& b : m_bodies)
        if (b->rb_ref) {
            b->rb->m_velocity = b->rb->velocity();
            b->rb->m_body = nullptr;
        }
}

void PhysicsWorld2D::set_gravity(glm::vec2 g) { m_world->SetGravity({g.x, g.y}); }

glm::vec2 PhysicsWorld2D::gravity() const { return {m_world->GetGravity().x, m_world->GetGravity().y}; }

// Contacts wait for a stage of their own, so hooks run outside the Box2D step, where bodies may
// not be created or destroyed.
void PhysicsWorld2D::run_stage(Engine& engine, FrameStage stage)
{
    if (stage == FrameStage::fixed_step) {
        sync(engine);
        step(static_cast<float>(engine.time().fixed_delta_time));
    } else if (stage == FrameStage::contacts) {
        deliver(engine);
    }
}

// Takes one collider out while its body stays. Its pairs are forgotten, so no end is reported for
// them.
void PhysicsWorld2D::drop_fixture(Body& b, Fixture& f)
{
    m_by_id.erase(f.id);
    m_pairs.forget(f.id);
    if (f.fixture)
        b.body->DestroyFixture(f.fixture);
    f.fixture = nullptr;
}

// Takes a whole body out. The fixtures are only unregistered here, since DestroyBody frees them.
// The Body itself stays in m_bodies, marked, until rescan erases it.
void PhysicsWorld2D::drop_body(Body& b)
{
    for (auto& f : b.fixtures) {
        m_by_id.erase(f->id);
        m_pairs.forget(f->id);
    }
    if (b.rb_ref) {
        // Velocity and sleep are saved in the component, so an object that is deactivated and
        // comes back resumes with them.
        b.rb->m_velocity = b.rb->velocity();
        b.rb->m_asleep = b.rb->is_sleeping();
        b.rb->m_body = nullptr;
    }
    auto it = m_by_object.find(b.object);
    if (it != m_by_object.end() && it->second == &b)
        m_by_object.erase(it);
    m_world->DestroyBody(b.body);
    b.dropped = true;
}

// Matches bodies and fixtures to the tree in three passes: gather what is active, drop what is
// gone, add what is new. Shapes and body types are left to sync_body, which runs right after.
void PhysicsWorld2D::rescan(Engine& engine)
{
    m_generation = engine.tree_generation();
    struct Found {
        SceneObject* object;
        std::vector<Collider2D*> colliders;
        RigidBody2D* rb = nullptr;
    };
    std::vector<Found> found;
    std::unordered_map<SceneObject*, std::size_t> index;
    engine.for_each_object([&](SceneObject& o) {
        if (!o.active_in_hierarchy())
            return;
        Found f{&o, {}, nullptr};
        for (auto const& c : o.components()) {
            if (c->removed())
                continue;
            if (auto* col = dynamic_cast<Collider2D*>(c.get())) {
                if (col->enabled())
                    f.colliders.push_back(col);
            } else if (!f.rb) {
                // The first rigid body found on an object is the one used.
                f.rb = dynamic_cast<RigidBody2D*>(c.get());
            }
        }
        if (f.colliders.empty() && !f.rb)
            return;
        index.emplace(&o, found.size());
        found.push_back(std::move(f));
    });

    // What is gone first: an object freed since the last scan leaves only
    // dead references behind, and its address may belong to a new object.
    for (auto& bp : m_bodies) {
        Body& b = *bp;
        // The alive() test must come before the lookup, which goes by address alone.
        auto it = b.alive() ? index.find(b.object) : index.end();
        if (it == index.end()) {
            drop_body(b);
            continue;
        }
        Found const& f = found[it->second];
        // The predicate also unregisters the fixture, which must happen before erase_if frees it,
        // because m_by_id holds a plain pointer to it.
        std::erase_if(b.fixtures, [&](std::unique_ptr<Fixture>& fx) {
            bool keep = fx->ref && std::find(f.colliders.begin(), f.colliders.end(), fx->collider) != f.colliders.end();
            if (!keep)
                drop_fixture(b, *fx);
            return !keep;
        });
        // The rigid body was added, removed or replaced while the object kept its colliders. The
        // old component lets go of the b2Body, and a new one takes it over with its own velocity.
        if (b.rb != f.rb || !b.rb_ref) {
            if (b.rb_ref && b.rb != f.rb)
                b.rb->m_body = nullptr;
            b.rb = f.rb;
            b.rb_ref = f.rb;
            if (f.rb) {
                f.rb->m_body = b.body;
                b.body->SetLinearVelocity({f.rb->m_velocity.x, f.rb->m_velocity.y});
            }
        }
    }
    std::erase_if(m_bodies, [](std::unique_ptr<Body> const& b) { return b->dropped; });

    for (auto& f : found) {
        Body* b;
        if (auto it = m_by_object.find(f.object); it != m_by_object.end()) {
            b = it->second;
        } else {
            auto made = std::make_unique<Body>();
            b = made.get();
            b->object = f.object;
            b->last = pose_of(*f.object);
            b2BodyDef def;
            // Starts static whatever the rigid body says. For a moving type, sync_body then sees a
            // change of type and passes on the stored velocity and sleep.
            def.type = b2_staticBody;
            def.position = b->last.p;
            def.angle = b->last.angle;
            b->body = m_world->CreateBody(&def);
            if (f.rb) {
                b->rb = f.rb;
                b->rb_ref = f.rb;
                f.rb->m_body = b->body;
            }
            m_by_object.emplace(f.object, b);
            m_bodies.push_back(std::move(made));
        }
        for (auto* c : f.colliders) {
            bool known =
                std::any_of(b->fixtures.begin(), b->fixtures.end(), [c](auto const& fx) { return fx->collider == c; });
            if (known)
                continue;
            // Ids are handed out in tree order and never reused, which gives contact changes their
            // stable order. The empty Shape and null fixture make sync_body build the real one.
            auto fx = std::make_unique<Fixture>(Fixture{m_next_id++, c, c, b, nullptr, Shape{}});
            m_by_id.emplace(fx->id, fx.get());
            b->fixtures.push_back(std::move(fx));
        }
    }
}

// Brings one body up to date before the step: shapes first, then type, velocity and force, and the
// transform last.
void PhysicsWorld2D::sync_body(Body& b)
{
    BodyType2D const type = b.rb ? b.rb->body_type : BodyType2D::static_body;
    glm::vec3 const scale = world_scale(*b.object);
    // A body without colliders must not count as one made of triggers only.
    bool all_sensors = !b.fixtures.empty();
    for (auto& f : b.fixtures) {
        Shape s = shape_of(*f->collider, scale);
        // A rebuilt fixture keeps its id, so to m_pairs it is still the same collider and a
        // lasting contact goes on as a stay.
        if (!f->fixture || !(s == f->shape)) {
            if (f->fixture)
                b.body->DestroyFixture(f->fixture);
            f->shape = s;
            f->fixture = make_fixture(*b.body, s, f->id);
        }
        all_sensors = all_sensors && s.trigger;
    }
    // Box2D makes no contact between two bodies of which neither is dynamic;
    // a body of triggers only becomes a dynamic one that nothing pushes.
    bool const carrier = type != BodyType2D::dynamic && all_sensors;
    // Two bare trigger colliders, for example, would both be static and never meet; as carriers
    // both are dynamic and do.
    b2BodyType const want = carrier ? b2_dynamicBody : box2d_type(type);
    bool const was_new_type = b.body->GetType() != want;
    if (was_new_type)
        b.body->SetType(want);
    if (b.rb) {
        b.rb->m_sensor_carrier = carrier;
        // A static body holds no velocity, and SetType wakes the body, so both velocity and sleep
        // are given again after a change.
        if (was_new_type && want != b2_staticBody) {
            b.body->SetLinearVelocity({b.rb->m_velocity.x, b.rb->m_velocity.y});
            if (b.rb->m_asleep)
                b.body->SetAwake(false);
        }
        // Clearing the stored force makes it act for one step. A carrier is not pushed, so its
        // force stays stored.
        if (!carrier && b.rb->m_force != glm::vec2(0, 0)) {
            b.body->ApplyForceToCenter({b.rb->m_force.x, b.rb->m_force.y}, true);
            b.rb->m_force = {0, 0};
        }
    }
    // A carrier is dynamic for Box2D only. Gravity and spin are switched off and the velocity is
    // zero unless the body is kinematic, so it moves as its own type would.
    if (carrier) {
        b.body->SetGravityScale(0);
        b.body->SetAngularVelocity(0);
        b2Vec2 v(0, 0);
        if (type == BodyType2D::kinematic && b.rb)
            v = {b.rb->m_velocity.x, b.rb->m_velocity.y};
        // Setting a velocity other than zero wakes a body, so it is done only when the value
        // differs and the component is not asleep.
        if (!(b.body->GetLinearVelocity() == v) && !(b.rb && b.rb->m_asleep))
            b.body->SetLinearVelocity(v);
    } else if (b.rb) {
        b.body->SetGravityScale(b.rb->gravity_scale);
    }
    Pose const now = pose_of(*b.object);
    // The transform was moved by something other than the world, so the body jumps there. It must
    // wake, because Box2D updates no contact between sleeping bodies.
    if (!(now == b.last)) {
        b.body->SetTransform(now.p, now.angle);
        b.body->SetAwake(true);
        b.last = now;
    }
}

// Copies the result of a step to the transform. Static and sleeping bodies have not moved and are
// skipped.
void PhysicsWorld2D::write_back(Body& b)
{
    if (b.body->GetType() == b2_staticBody || !b.body->IsAwake())
        return;
    b2Vec2 const p = b.body->GetPosition();
    float const angle = b.body->GetAngle();
    if (p == b.last.p && angle == b.last.angle)
        return;
    SceneObject& o = *b.object;
    glm::vec3 const w = o.world_position();
    o.set_world_position({p.x, p.y, w.z});
    // Turns by the difference, not to an absolute angle, so a tilt about the other axes is kept.
    if (angle != b.last.angle)
        rotate_about_world_z(o, angle - b.last.angle);
    // Read back from the transform instead of copied from the body: rounding on the way through
    // the parents would otherwise look like an outside move at the next sync.
    b.last = pose_of(o);
}

void PhysicsWorld2D::sync(Engine& engine)
{
    m_pending.clear();
    // Must precede the loop, since sync_body follows object and collider pointers that only a
    // rescan weeds out.
    if (engine.tree_generation() != m_generation)
        rescan(engine);
    for (auto& b : m_bodies)
        sync_body(*b);
}

void PhysicsWorld2D::step(float dt)
{
    // The two counts are Box2D's velocity and position iterations.
    m_world->Step(dt, 8, 3);
    for (auto& b : m_bodies)
        write_back(*b);
    collect_contacts();
}

void PhysicsWorld2D::collect_contacts()
{
    std::vector<ContactPair> touching;
    for (b2Contact* c = m_world->GetContactList(); c; c = c->GetNext()) {
        // Box2D lists a contact as soon as the bounding boxes overlap; the shapes themselves may
        // still be apart.
        if (!c->IsTouching())
            continue;
        b2Fixture* fa = c->GetFixtureA();
        b2Fixture* fb = c->GetFixtureB();
        std::uint64_t a = fa->GetUserData().pointer;
        std::uint64_t b = fb->GetUserData().pointer;
        // Box2D gives the fixtures in either order, while ContactPair needs a < b.
        if (a > b)
            std::swap(a, b);
        bool const trigger = fa->IsSensor() || fb->IsSensor();
        touching.push_back({a, b, trigger ? ContactKind::trigger_2d : ContactKind::collision_2d});
    }
    auto const& changes = m_pairs.update(std::move(touching));
    m_pending.assign(changes.begin(), changes.end());
}

void PhysicsWorld2D::deliver(Engine& engine)
{
    std::vector<ContactChange> changes;
    // The queue is moved to a local, so nothing a hook sets off can change the list being walked.
    changes.swap(m_pending);
    for (auto const& ch : changes) {
        // Looked up afresh for each change, as an earlier hook may have destroyed a collider. Such
        // a change is skipped.
        auto ia = m_by_id.find(ch.pair.a);
        auto ib = m_by_id.find(ch.pair.b);
        if (ia == m_by_id.end() || ib == m_by_id.end() || !ia->second->ref || !ib->second->ref)
            continue;
        Fixture const& a = *ia->second;
        Fixture const& b = *ib->second;
        deliver_contact(engine, ch.pair.kind, ch.phase, {a.body->object, a.collider}, {b.body->object, b.collider});
    }
}

// Returns the object under the point with the lowest z; on a tie the one visited later wins. With
// z values 2, 1 and 1 that is the third. When nothing is hit it returns null and leaves *z
// untouched.
SceneObject* PhysicsWorld2D::collider_at(glm::vec2 point, float* z) const
{
    SceneObject* best = nullptr;
    float best_z = 0;
    for (auto const& b : m_bodies)
        for (auto const& f : b->fixtures) {
            // A live collider means a live object.
            if (!f->ref || !f->fixture || !f->collider->is_active_and_enabled() || b->object->destroyed())
                continue;
            // Where the object is now, not where the last step left it.
            Pose const now = pose_of(*b->object);
            // TestPoint takes the pose as an argument, so the current transform is used without
            // moving the body.
            if (!f->fixture->GetShape()->TestPoint(b2Transform(now.p, b2Rot(now.angle)), {point.x, point.y}))
                continue;
            float const oz = b->object->world_position().z;
            if (!best || oz <= best_z) {
                best = b->object;
                best_z = oz;
            }
        }
    if (best && z)
        *z = best_z;
    return best;
}

} // namespace reef
