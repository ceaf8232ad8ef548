// vg_PrefsLoader.h -- binds the toggle widget on the same object to a boolean preference.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/core/Enums.h"

namespace orva::game {

class vg_PrefsLoader : public engine::Component {
  public:
    static void Bind();
    // Designer settings.
    std::string PrefsKey;  // made unique with PropertiesKeys::GetUniqueKey
    ApplyType m_Type = ApplyType::Toogle;
    bool DefaultBool = false;

    // Shows the stored value on the toggle.
    void Awake() override;
    // Handler of the toggle's change event: stores v.
    void Set(bool v);
};

}  // namespace orva::game
