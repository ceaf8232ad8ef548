// FlagStatusView.h -- one team's flag on the HUD in capture the flag: an icon in the team's colour that
// shows whether the flag is at home, taken or dropped, with the word under it; both teams' flags share
// one overlay canvas at the top of the screen, under the HUD's own panels and menus.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "game/core/Enums.h"

namespace orva::engine {
class GameObject;
class World;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace orva::engine

namespace orva::game {

enum class FlagState { Home, Taken, Dropped };

class FlagStatusView {
  public:
    // The sprite (also the name of its widget) and the word each state shows.
    static const char* SpriteOf(FlagState state);
    static const char* WordOf(FlagState state);

    // Delta's flag stands left of the screen's middle, any other team's right of it.
    void Show(engine::World& world, game::Team team, FlagState state, engine::Color color);
    void Hide();
    void Destroy();

    static constexpr int kCanvasOrder = -80;

  private:
    void Build(engine::World& world, game::Team team);

    engine::Handle<engine::GameObject> root_;
    engine::Handle<engine::ui::Image> icons_[3];  // in FlagState order; the current one is active
    engine::Handle<engine::ui::Text> word_;
};

}  // namespace orva::game
