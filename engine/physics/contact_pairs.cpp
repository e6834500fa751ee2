/*
 * Compares the pairs touching after this step with those of the step before, and tells the
 * components of both objects about a change. update() keeps its sorted pairs for the next call,
 * and forget() edits that same list, so a dropped collider produces no end. deliver_contact()
 * keeps no state and checks both sides again before each hook.
 */
#include "engine/physics/contact_pairs.hpp"

#include "engine/scene/engine.hpp"

#include <algorithm>

namespace reef {
namespace {

bool before(ContactPair const& x, ContactPair const& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
bool same(ContactPair const& x, ContactPair const& y) { return x.a == y.a && x.b == y.b; }

} // namespace

std::vector<ContactChange> const& ContactPairs::update(std::vector<ContactPair> touching)
{
    std::sort(touching.begin(), touching.end(), before);
    touching.erase(std::unique(touching.begin(), touching.end(), same), touching.end());
    m_changes.clear();
    auto p = m_previous.begin();
    auto n = touching.begin();
    while (p != m_previous.end() || n != touching.end()) {
        // Both lists are sorted alike, so one walk side by side finds the differences. Previous
        // (1,2), (1,3) and touching (1,3), (2,3) give end (1,2), stay (1,3), begin (2,3).
        if (n == touching.end() || (p != m_previous.end() && before(*p, *n))) {
            m_changes.push_back({*p++, ContactPhase::end});
        } else if (p == m_previous.end() || before(*n, *p)) {
            m_changes.push_back({*n++, ContactPhase::begin});
        } else if (p->kind != n->kind) {
            // A collider became a trigger or stopped being one: another contact.
            m_changes.push_back({*p++, ContactPhase::end});
            m_changes.push_back({*n++, ContactPhase::begin});
        } else {
            m_changes.push_back({*n++, ContactPhase::stay});
            ++p;
        }
    }
    m_previous = std::move(touching);
    return m_changes;
}

void ContactPairs::forget(std::uint64_t id)
{
    // Erasing keeps the order that the walk in update() relies on; if the collider touches again,
    // its pair begins anew.
    std::erase_if(m_previous, [id](ContactPair const& p) { return p.a == id || p.b == id; });
}

void deliver_contact(Engine& engine, ContactKind kind, ContactPhase phase, ContactSide a, ContactSide b)
{
    auto live = [&] {
        return !a.object->destroyed() && !b.object->destroyed() && a.collider->is_active_and_enabled() &&
               b.collider->is_active_and_enabled();
    };
    if (!live())
        return;
    if (phase != ContactPhase::stay)
        if (auto* o = engine.observer())
            o->on_contact(kind, phase, *a.object, *b.object);
    std::vector<Component*> list;
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        list.clear();
        // A hook may add or remove components, so the calls go through a copy; one added to this
        // object meanwhile misses this change.
        for (auto const& c : self.object->components())
            if (!c->removed())
                list.push_back(c.get());
        ContactEvent const ev{kind, phase, other.object, other.collider};
        for (auto* c : list) {
            if (!live())
                return;
            if (!c->removed() && c->is_active_and_enabled())
                c->on_contact(ev);
        }
    }
}

} // namespace reef
