// vg_PrefsLoader.cpp -- reads the preference into the toggle when created; writes it on change.
#include "game/core/vg_PrefsLoader.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "game/core/PropertiesKeys.h"

namespace orva::game {

// Does nothing for an empty key or another apply type. DefaultBool is handed to the read as the
// value for a preference that was never stored.
void vg_PrefsLoader::Awake() {
    if (PrefsKey.empty() || m_Type != ApplyType::Toogle) return;
    const bool on = PropertiesKeys::GetBoolPrefs(PropertiesKeys::GetUniqueKey(PrefsKey), DefaultBool);
    if (auto* toggle = GetComponent<engine::ui::Toggle>()) {
        toggle->setIsOn(on);
        return;
    }
    engine::Log::Warning("vg_PrefsLoader: no toggle on " + name());
}

void vg_PrefsLoader::Set(bool v) {
    // Builds the key exactly as Awake does; if the two differed, a saved choice would not be found
    // again.
    PropertiesKeys::SetBoolPrefs(PropertiesKeys::GetUniqueKey(PrefsKey), v);
}

void vg_PrefsLoader::Bind() {
    // The strings are the names by which the fields and Set are reached through reflection, so
    // renaming one breaks whatever refers to it by name.
    reflect::Register<vg_PrefsLoader>("vg_PrefsLoader")
        .base<engine::Component>()
        .field("PrefsKey", &vg_PrefsLoader::PrefsKey)
        .field("m_Type", &vg_PrefsLoader::m_Type)
        .field("DefaultBool", &vg_PrefsLoader::DefaultBool)
        .method("Set", &vg_PrefsLoader::Set);
}

}  // namespace orva::game
