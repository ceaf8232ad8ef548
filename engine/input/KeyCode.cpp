/*
 * Converts key codes to names and back through one table indexed by the numeric value of KeyCode,
 * and registers the same pairs with the reflection registry, so lookups and scene data agree on
 * the spelling.
 */
#include "engine/input/KeyCode.h"

#include <string>

#include "engine/reflect/Registry.h"

namespace orva::engine {

namespace {
// Entries must stand in the order of the enum: Alpha0 has value 27 and is entry 27. An entry left
// out at the end would be a null pointer, which KeyCodeFromName would then compare against.
const char* const kNames[kKeyCodeCount] = {
    "None",    "A",         "B",       "C",         "D",         "E",          "F",           "G",
    "H",       "I",         "J",       "K",         "L",         "M",          "N",           "O",
    "P",       "Q",         "R",       "S",         "T",         "U",          "V",           "W",
    "X",       "Y",         "Z",       "Alpha0",    "Alpha1",    "Alpha2",     "Alpha3",      "Alpha4",
    "Alpha5",  "Alpha6",    "Alpha7",  "Alpha8",    "Alpha9",    "Space",      "Return",      "KeypadEnter",
    "Escape",  "Backspace", "Tab",     "Delete",    "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt", "RightAlt",  "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "F1",          "F2",
    "F3",      "F4",        "F5",      "F6",        "F7",        "F8",         "F9",          "F10",
    "F11",     "F12",       "Mouse0",  "Mouse1",    "Mouse2"};
}  // namespace

const char* KeyCodeName(KeyCode key) {
    int i = static_cast<int>(key);
    return i >= 0 && i < kKeyCodeCount ? kNames[i] : nullptr;
}

// Linear scan with an exact, case-sensitive match.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    for (int i = 0; i < kKeyCodeCount; ++i)
        if (name == kNames[i]) return static_cast<KeyCode>(i);
    return std::nullopt;
}

void RegisterInputTypes() {
    // The static's initializer runs once, so repeated calls add no duplicate names.
    static const bool once = [] {
        auto b = reflect::Register<KeyCode>("KeyCode");
        for (int i = 0; i < kKeyCodeCount; ++i) b.info().enumValues.emplace_back(kNames[i], i);
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
