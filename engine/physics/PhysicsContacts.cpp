// PhysicsContacts.cpp -- turning the step's manifolds into enter/stay/exit news and delivering it.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/Queries.h"

namespace orva::engine {

using detail::FromBt;
using detail::PhysicsImpl;
using detail::Proxy;
using detail::ProxyOf;
using detail::ShapeKey;
using detail::ToBt;
using detail::ToListeners;

namespace {

// Manifold points closer than this count as touching.
constexpr float kTouchDistance = 0.005f;

}  // namespace

// Runs after the step and WriteBack. It reduces Bullet's manifolds to one sorted entry per
// touching collider pair, compares that list with the one kept in impl_->touching, and queues the
// differences in impl_->events for DeliverContacts.
void PhysicsWorld::CollectContacts() {
    std::vector<PhysicsImpl::Pair> now;
    struct Touch {
        std::vector<ContactPoint> contacts, contactsB;
        Vector3 relativeVelocity;
    };
    std::vector<Touch> touches;
    int n = impl_->dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(i);
        const Proxy* a = ProxyOf(m->getBody0());
        const Proxy* b = ProxyOf(m->getBody1());
        if (!a || !b) continue;
        // Bullet keeps manifold points while the shapes are still slightly apart, so a manifold
        // alone does not prove a touch. One point within kTouchDistance is enough.
        int touching = -1;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            if (m->getContactPoint(k).getDistance() <= kTouchDistance) {
                touching = k;
                break;
            }
        }
        if (touching < 0) continue;
        // The first touching point decides which colliders the whole manifold is credited to; its
        // indices pick the part when a body has several.
        const btManifoldPoint& first = m->getContactPoint(touching);
        Collider* ca = a->ColliderAt(first.m_index0);
        Collider* cb = b->ColliderAt(first.m_index1);
        if (!ca || !cb || ca == cb) continue;
        PhysicsImpl::Pair pair;
        pair.trigger = a->kind == Proxy::Kind::Trigger || b->kind == Proxy::Kind::Trigger;
        // Ordering by instance id gives two colliders the same key whichever one Bullet lists
        // first. With ids 7 and 3 swap is true and the pair is stored as 3, 7.
        bool swap = ca->instanceId() > cb->instanceId();
        pair.a = swap ? cb->instanceId() : ca->instanceId();
        pair.b = swap ? ca->instanceId() : cb->instanceId();
        pair.ca = swap ? cb : ca;
        pair.cb = swap ? ca : cb;
        Touch touch;
        if (!pair.trigger) {
            // Seen from pair.ca: the normal points from cb towards ca.
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                if (pt.getDistance() > kTouchDistance) continue;
                // Bullet's normal points from its second body to its first. After a swap pair.ca
                // belongs to the second body, so the sign flips.
                btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
                // Each side hears where it touched the other one's surface.
                const btVector3& onA = pt.getPositionWorldOnA();
                const btVector3& onB = pt.getPositionWorldOnB();
                touch.contacts.push_back({FromBt(swap ? onA : onB), FromBt(normal), pt.getDistance()});
                touch.contactsB.push_back({FromBt(swap ? onB : onA), FromBt(-normal), pt.getDistance()});
            }
            auto velocityOf = [](const Proxy* p) {
                return p->dynamic() ? FromBt(p->velocityBeforeStep) : Vector3::zero();
            };
            // Uses the velocities saved by RememberVelocities, because the solver has already
            // changed the current ones. A side that is not dynamic counts as standing still.
            Vector3 rel = velocityOf(a) - velocityOf(b);
            touch.relativeVelocity = swap ? -rel : rel;
        }
        now.push_back(pair);
        touches.push_back(std::move(touch));
    }
    // Sort with the touches alongside, and keep one entry per collider pair.
    std::vector<size_t> order(now.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than the pairs, so that each touch stays matched to its pair. The
    // stable sort keeps manifold order within equal pairs.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return now[x] < now[y]; });
    std::vector<PhysicsImpl::Pair> pairs;
    std::vector<Touch> pairTouches;
    for (size_t i : order) {
        // The list is sorted, so a pair that is not greater than the last one is the same pair.
        // Its contact points are added, while the relative velocity of the first manifold stays.
        if (!pairs.empty() && !(pairs.back() < now[i])) {
            auto& t = pairTouches.back();
            t.contacts.insert(t.contacts.end(), touches[i].contacts.begin(), touches[i].contacts.end());
            t.contactsB.insert(t.contactsB.end(), touches[i].contactsB.begin(), touches[i].contactsB.end());
            continue;
        }
        pairs.push_back(now[i]);
        pairTouches.push_back(std::move(touches[i]));
    }
    // Compare with the last step: new pairs enter, kept pairs stay, missing pairs exit.
    auto& before = impl_->touching;
    // Walks two sorted lists at once. With P < Q < R, before = {P, R} and pairs = {Q, R} queue
    // Exit for P, Enter for Q and Stay for R.
    size_t i = 0, j = 0;
    using Type = PhysicsImpl::Event::Type;
    while (i < before.size() || j < pairs.size()) {
        if (j == pairs.size() || (i < before.size() && before[i] < pairs[j])) {
            // An exit has no current touch to describe, so it carries the stored pair and empty
            // contact lists.
            impl_->events.push_back({Type::Exit, before[i], {}, {}, {}});
            ++i;
        } else if (i == before.size() || pairs[j] < before[i]) {
            impl_->events.push_back({Type::Enter, pairs[j], pairTouches[j].contacts, pairTouches[j].contactsB,
                                     pairTouches[j].relativeVelocity});
            ++j;
        } else {
            impl_->events.push_back({Type::Stay, pairs[j], pairTouches[j].contacts, pairTouches[j].contactsB,
                                     pairTouches[j].relativeVelocity});
            ++i, ++j;
        }
    }
    // The kept list is sorted and free of duplicates, which the next walk depends on.
    before = std::move(pairs);
}

namespace {

Collision MakeCollision(Collider* other, const std::vector<ContactPoint>& contacts,
                        Vector3 relativeVelocity) {
    Collision c;
    c.collider = other;
    // The body is looked up at delivery, so it is the one enabled then, not necessarily the one
    // that met the contact.
    c.rigidbody = other->attachedRigidbody();
    c.relativeVelocity = relativeVelocity;
    c.contacts = contacts;
    return c;
}

}  // namespace

void PhysicsWorld::DeliverContacts() {
    std::vector<PhysicsImpl::Event> events;
    // Taking the queue first leaves this loop with a list that callbacks cannot change; events
    // queued meanwhile wait for the next delivery.
    events.swap(impl_->events);
    using Type = PhysicsImpl::Event::Type;
    for (auto& e : events) {
        // A collider destroyed since (or by an earlier callback) hears nothing and is not reported.
        Collider* a = e.pair.ca.get();
        Collider* b = e.pair.cb.get();
        if (!a || !b) continue;
        if (e.pair.trigger) {
            auto call = [&](PhysicsListener& l, Collider* other) {
                if (e.type == Type::Enter)
                    l.OnTriggerEnter(other);
                else if (e.type == Type::Stay)
                    l.OnTriggerStay(other);
                else
                    l.OnTriggerExit(other);
            };
            ToListeners(a, [&](PhysicsListener& l) {
                // An earlier listener may have destroyed the other collider, which would leave b
                // dangling, so the handle is tested again before each call.
                if (e.pair.cb) call(l, b);
            });
            if (e.pair.ca && e.pair.cb)
                ToListeners(b, [&](PhysicsListener& l) {
                    if (e.pair.ca) call(l, a);
                });
            continue;
        }
        auto call = [&](PhysicsListener& l, const Collision& c) {
            if (e.type == Type::Enter)
                l.OnCollisionEnter(c);
            else if (e.type == Type::Stay)
                l.OnCollisionStay(c);
            else
                l.OnCollisionExit(c);
        };
        Collision forA = MakeCollision(b, e.contacts, e.relativeVelocity);
        ToListeners(a, [&](PhysicsListener& l) {
            if (e.pair.cb) call(l, forA);
        });
        // Callbacks on the first side may have destroyed either collider, and MakeCollision
        // dereferences the one it is given.
        if (!e.pair.ca || !e.pair.cb) continue;
        // The second side gets the mirrored view: its own contact list and the negated velocity.
        Collision forB = MakeCollision(a, e.contactsB, -e.relativeVelocity);
        ToListeners(b, [&](PhysicsListener& l) {
            if (e.pair.ca) call(l, forB);
        });
    }
}

}  // namespace orva::engine
