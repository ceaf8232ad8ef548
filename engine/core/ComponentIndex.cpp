/*
 * Keeps one sorted list of every indexed component and one for each type looked up so far. Adding
 * a component puts it into the full list and the type lists it matches; the first look-up of a
 * type builds its list from the full one. Removing only blanks an entry, and the holes are swept
 * by a later look-up or once they pile up.
 */
#include "engine/core/ComponentIndex.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace orva::engine {

namespace {

// The binary searches rely on this order, so an object's and a component's sequence numbers must
// not change while listed.
bool Before(const ComponentIndex::Entry& a, const ComponentIndex::Entry& b) {
    return a.objectSeq != b.objectSeq ? a.objectSeq < b.objectSeq : a.seq < b.seq;
}

}  // namespace

ComponentIndex::Entry ComponentIndex::EntryOf(Component* c, void* typed) {
    return Entry{c->gameObject()->indexSeq_, c->indexSeq_, c, typed};
}

// New components mostly belong to the newest object, so this is nearly always an append.
void ComponentIndex::Insert(std::vector<Entry>& entries, const Entry& e) {
    if (entries.empty() || Before(entries.back(), e)) return entries.push_back(e);
    entries.insert(std::upper_bound(entries.begin(), entries.end(), e, Before), e);
}

void ComponentIndex::Erase(std::vector<Entry>& entries, size_t& holes, const Component* c) {
    const Entry key = EntryOf(const_cast<Component*>(c), nullptr);
    auto it = std::lower_bound(entries.begin(), entries.end(), key, Before);
    if (it == entries.end() || it->component != c) return;
    // The blanked entry keeps its sequence numbers, so the list stays sorted and searchable.
    it->component = nullptr;
    // A world that destroys many of a type it never looks up again keeps its lists short.
    if (++holes > 16 && holes > entries.size() / 2) Compact(entries, holes);
}

void ComponentIndex::Compact(std::vector<Entry>& entries, size_t& holes) {
    std::erase_if(entries, [](const Entry& e) { return !e.component; });
    holes = 0;
}

ComponentIndex::Concrete& ComponentIndex::ConcreteOf(Component* c) {
    Concrete& k = concrete_[typeid(*c)];
    // Only lists made since the last check are tested: with five lists and checked at 3, just 3
    // and 4 are tried.
    for (; k.checked < lists_.size(); ++k.checked)
        if (lists_[k.checked]->match(c)) k.lists.push_back(k.checked);
    return k;
}

void ComponentIndex::Add(Component* c) {
    Insert(all_, EntryOf(c, c));
    for (uint32_t id : ConcreteOf(c).lists) {
        List& list = *lists_[id];
        Insert(list.entries, EntryOf(c, list.match(c)));
    }
}

void ComponentIndex::Remove(Component* c) {
    Erase(all_, allHoles_, c);
    // ConcreteOf first catches up with newer lists, so one built after this component was added is
    // blanked too.
    for (uint32_t id : ConcreteOf(c).lists) Erase(lists_[id]->entries, lists_[id]->holes, c);
}

const std::vector<ComponentIndex::Entry>& ComponentIndex::Entries(std::type_index type, Match match) {
    auto [it, made] = ids_.try_emplace(type, static_cast<uint32_t>(lists_.size()));
    if (!made) {
        List& list = *lists_[it->second];
        if (list.holes) Compact(list.entries, list.holes);
        return list.entries;
    }
    auto list = std::make_unique<List>();
    list->match = match;
    if (allHoles_) Compact(all_, allHoles_);
    for (const Entry& e : all_)
        if (void* typed = match(e.component)) list->entries.push_back(EntryOf(e.component, typed));
    lists_.push_back(std::move(list));
    return lists_.back()->entries;
}

}  // namespace orva::engine
