// vg_BanSystem.h -- the login scene's ban list: refuses a banned device address and a banned account,
// and enables guest play once the device is known not to be banned.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/AccountRequests.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_LoginPro;

class vg_BanSystem : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::GameObject> CheckingBanUI, BannedUI;
    H<engine::ui::Text> BannedText;
    std::vector<BanUserInfo> BanList;
    H<vg_LoginPro> Login;
    bool isFetching = false;

    bool CheckBanAccount(const std::string& username);
    void CheckBan();
    void OnBan(int id);
    void GetBanList();

    void Start() override;

  private:
    engine::Task FetchTask();
    void EnableGuest();
};

}  // namespace orva::game
