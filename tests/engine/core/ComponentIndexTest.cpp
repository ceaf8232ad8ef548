// Look-ups by type against a walk over every object and component, the way they used to be answered,
// while objects and components come, go, switch off and move between scenes.
#include <gtest/gtest.h>

#include "tests/engine/core/Probe.h"

namespace orva::engine::probe {
namespace {

class Shape : public Component {};
class Round : public Shape {};
// Tagged is not a Component, so a look-up by it must cast across from one base to another, and a
// list keyed on descent from Component alone would miss Marker and MarkedRound.
struct Tagged {
    virtual ~Tagged() = default;
};
class Marker : public Component, public Tagged {};
class MarkedRound : public Round, public Tagged {};

// The reference answer, built without any index: objects in the order of objects(), then each
// one's components by position. Objects in hidden scenes are left out even when includeInactive is
// true.
template <class T>
std::vector<T*> Walk(const World& w, bool includeInactive) {
    std::vector<T*> out;
    for (auto& go : w.objects()) {
        if (go->destroyed() || (!includeInactive && !go->activeInHierarchy()) || IsHidden(go.get())) continue;
        for (size_t i = 0; i < go->componentCount(); ++i) {
            Component* c = go->componentAt(i);
            // A destroyed component can still sit in its object's list, so the flag is checked for
            // the component as well as for the object.
            if (c->destroyed()) continue;
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        }
    }
    return out;
}

template <class T>
void ExpectAsWalk(const World& w, const char* when) {
    SCOPED_TRACE(when);
    for (bool inactive : {false, true}) {
        const std::vector<T*> walked = Walk<T>(w, inactive);
        // Vector equality compares element by element, so a look-up with the right components in
        // the wrong order fails too.
        EXPECT_EQ(w.FindObjectsOfType<T>(inactive), walked) << "inactive " << inactive;
        EXPECT_EQ(w.FindObjectOfType<T>(inactive), walked.empty() ? nullptr : walked.front());
    }
}

void ExpectAllAsWalk(const World& w, const char* when) {
    ExpectAsWalk<Component>(w, when);
    ExpectAsWalk<Shape>(w, when);
    ExpectAsWalk<Round>(w, when);
    ExpectAsWalk<Tagged>(w, when);
    ExpectAsWalk<Marker>(w, when);
    ExpectAsWalk<MarkedRound>(w, when);
}

// In this unnamed namespace the function hides the component class Quiet that Probe.h declares, so
// Quiet() here yields options.
WorldOptions Quiet() {
    WorldOptions o;
    o.logToStderr = false;
    return o;
}

TEST(ComponentIndex, LookUpsFindWhatAWalkFindsInTheSameOrder) {
    World w(Quiet());
    GameObject* a = w.CreateGameObject("a");
    a->AddComponent<Round>();
    GameObject* b = w.CreateGameObject("b", a->transform());
    b->AddComponent<Marker>();
    // Only Shape is looked up this early. The other types are first asked for after the additions
    // below, so one check covers lists updated in place and lists built late.
    ExpectAsWalk<Shape>(w, "a type's list is made on its first look-up");

    // Added to an older object after newer ones exist: found before theirs, as the walk does.
    GameObject* c = w.CreateGameObject("c");
    c->AddComponent<MarkedRound>();
    a->AddComponent<MarkedRound>();
    b->AddComponent<Shape>();
    // For Shape the expected order is a's Round, a's MarkedRound, b's Shape, c's MarkedRound,
    // although c's was added before a's second one.
    ExpectAllAsWalk(w, "lists made before and after the additions");

    b->SetActive(false);
    ExpectAllAsWalk(w, "deactivated child");
    a->SetActive(false);
    ExpectAllAsWalk(w, "deactivated root");
    a->SetActive(true);

    // a also holds a MarkedRound, which counts as a Round, so one match must stay listed after the
    // other goes.
    w.DestroyImmediate(a->GetComponent<Round>());
    ExpectAllAsWalk(w, "a component destroyed at once");
    w.Destroy(c);
    ExpectAllAsWalk(w, "an object destroyed at the end of the frame, before it");
    w.Frame(0.02f);
    ExpectAllAsWalk(w, "after the frame");

    Scene* hidden = w.CreateHiddenScene("pool");
    GameObject* pooled = w.CreateGameObject("pooled");
    pooled->AddComponent<Round>();
    // Nothing is created or destroyed by the move, yet the object must drop out of the results.
    w.MoveToScene(pooled, hidden);
    ExpectAllAsWalk(w, "an object in a hidden scene");
    w.UnloadScene(hidden);
    ExpectAllAsWalk(w, "the hidden scene unloaded");
}

// A component destroyed from another's OnDestroy, and one added while its object is being destroyed.
class Chain : public Shape {
  public:
    Handle<Component> next;
    void OnDestroy() override {
        if (next) world().DestroyImmediate(next.get());
        // This adds to an object that is already being torn down, which must not leave a dead
        // entry in a list.
        gameObject()->AddComponent<Round>();
    }
};

TEST(ComponentIndex, DestructionFromCallbacksAndManyObjectsKeepTheListsExact) {
    World w(Quiet());
    std::vector<GameObject*> objects;
    for (int i = 0; i < 200; ++i) {
        objects.push_back(w.CreateGameObject("o" + std::to_string(i)));
        if (i % 3)
            objects.back()->AddComponent<Round>();
        else
            objects.back()->AddComponent<Shape>();
    }
    ExpectAllAsWalk(w, "many objects");
    auto* first = objects[0]->AddComponent<Chain>();
    first->next = objects[1]->AddComponent<Marker>();
    w.DestroyImmediate(objects[0]);
    ExpectAllAsWalk(w, "destroyed with a callback that destroys and adds");
    // Object 0 is already gone and this removes the 99 even indices from 2 to 198, leaving 100
    // objects with gaps between them.
    for (size_t i = 2; i < objects.size(); i += 2) w.DestroyImmediate(objects[i]);
    ExpectAllAsWalk(w, "half the objects gone");
    for (int i = 0; i < 50; ++i) w.CreateGameObject("n")->AddComponent<MarkedRound>();
    ExpectAllAsWalk(w, "new objects after the holes");
}

}  // namespace
}  // namespace orva::engine::probe
