/*
 * Tests how a settings toggle and its vg_PrefsLoader keep in step with a stored preference in both
 * directions. When the object is activated, the loader reads the preference and sets the toggle;
 * when the toggle changes, its event calls the loader's Set, which writes the value back.
 */
#include <gtest/gtest.h>

#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiEvent.h"
#include "game/core/CoreTypes.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_PrefsLoader.h"
#include "tests/game/core/GameProbes.h"

namespace orva::game::testing {
namespace {

struct PrefsToggle : ::testing::Test {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
    // The loader is given only the short name "bloom", while the tests use the store under this
    // full key, so the loader has to build the same key itself.
    const std::string key = PropertiesKeys::GetUniqueKey("bloom");

    // A toggle with its loader, built inactive and then activated as a scene file does.
    std::pair<engine::ui::Toggle*, vg_PrefsLoader*> Make(std::string prefsKey, bool defaultBool,
                                                         ApplyType type = ApplyType::Toogle) {
        engine::GameObject* go = w.CreateGameObject("BloomToggle");
        // The object stays inactive until the loader's fields are filled in, because activation is
        // the moment it reads them.
        go->SetActive(false);
        auto* toggle = go->AddComponent<engine::ui::Toggle>();
        auto* loader = go->AddComponent<vg_PrefsLoader>();
        loader->PrefsKey = std::move(prefsKey);
        loader->DefaultBool = defaultBool;
        loader->m_Type = type;
        // The target is named by strings, so the compiler does not notice when the class or its
        // Set method is renamed.
        toggle->onValueChanged.AddPersistentCall({go, "vg_PrefsLoader", "Set", {}, true});
        go->SetActive(true);
        return {toggle, loader};
    }
};

TEST_F(PrefsToggle, ShowsTheStoredValueOrTheDefaultWhenCreated) {
    struct Case {
        std::optional<int> stored;
        bool defaultBool;
        bool shown;
    };
    // A stored value wins over the default, even a 0 over true, and only 1 counts as on: a stored
    // 2 shows as off.
    for (Case c : {Case{std::nullopt, true, true}, Case{std::nullopt, false, false}, Case{1, false, true},
                   Case{0, true, false}, Case{2, true, false}}) {
        // The cases share one world, so a case without a stored value has to delete whatever is
        // left under the key.
        if (c.stored)
            Prefs::SetInt(key, *c.stored);
        else
            Prefs::DeleteKey(key);
        auto [toggle, loader] = Make("bloom", c.defaultBool);
        EXPECT_EQ(toggle->isOn(), c.shown) << (c.stored ? *c.stored : -1) << " " << c.defaultBool;
    }
}

TEST_F(PrefsToggle, ChangingTheToggleStoresTheValue) {
    auto [toggle, loader] = Make("bloom", false);
    toggle->setIsOn(true);
    EXPECT_EQ(Prefs::GetInt(key, -1), 1);
    toggle->setIsOn(false);
    // The fallback of -1 tells a written 0 apart from a key that is absent.
    EXPECT_EQ(Prefs::GetInt(key, -1), 0);
}

TEST_F(PrefsToggle, AnEmptyKeyOrTextTypeLeavesTheToggleAlone) {
    // Both the stored 0 and the default of false would switch the toggle off, so a toggle that is
    // still on has not been touched by the loader.
    Prefs::SetInt(key, 0);
    auto [plain, l1] = Make("", false);
    EXPECT_TRUE(plain->isOn());  // the toggle's own default
    auto [text, l2] = Make("bloom", false, ApplyType::Text);
    EXPECT_TRUE(text->isOn());
}

}  // namespace
}  // namespace orva::game::testing
