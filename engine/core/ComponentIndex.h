// ComponentIndex.h -- a world's components by type, so a look-up by type walks only the components of
// that type instead of every component of the world.
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace orva::engine {

class Component;
class GameObject;

class ComponentIndex {
  public:
    // One component of a list. Lists keep the order of a walk over the world's objects and their
    // components (creation order of objects, then of components), so look-ups find what a walk would.
    struct Entry {
        uint64_t objectSeq;
        uint64_t seq;
        Component* component;  // nullptr once destroyed (swept on the next look-up)
        void* typed;           // the component as the list's type
    };
    // The component as T, or nullptr: dynamic_cast semantics, so bases and interfaces have lists too.
    using Match = void* (*)(Component*);

    template <class T>
    static void* MatchAs(Component* c) {
        return dynamic_cast<T*>(c);
    }

    // The list of T, built on its first use from every listed component, then kept by Add and Remove.
    template <class T>
    const std::vector<Entry>& Of() {
        return Entries(typeid(T), &MatchAs<T>);
    }

    // Called by the world when a component joins a living object and when it is destroyed.
    void Add(Component* c);
    void Remove(Component* c);

  private:
    struct List {
        Match match;
        std::vector<Entry> entries;
        size_t holes = 0;
    };
    // Which lists components of one concrete class belong to; checked against lists made later
    // the first time such a component is added or removed again.
    struct Concrete {
        std::vector<uint32_t> lists;
        uint32_t checked = 0;
    };

    const std::vector<Entry>& Entries(std::type_index type, Match match);
    Concrete& ConcreteOf(Component* c);
    static Entry EntryOf(Component* c, void* typed);
    static void Insert(std::vector<Entry>& entries, const Entry& e);
    static void Erase(std::vector<Entry>& entries, size_t& holes, const Component* c);
    static void Compact(std::vector<Entry>& entries, size_t& holes);

    std::unordered_map<std::type_index, uint32_t> ids_;
    std::vector<std::unique_ptr<List>> lists_;
    std::unordered_map<std::type_index, Concrete> concrete_;
    // Every indexed component, in walk order: the source of lists made after it was added.
    std::vector<Entry> all_;
    size_t allHoles_ = 0;
};

}  // namespace orva::engine
