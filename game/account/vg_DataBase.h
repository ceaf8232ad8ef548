// vg_DataBase.h -- the signed-in user object that lives for the whole run (guest state for now:
// the web-service saves are completed with the sign-in screens).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "game/account/LoginUserInfo.h"
#include "game/core/Event.h"

namespace orva::engine {
class World;
}

namespace orva::game {

class vg_DataBase : public engine::Component {
  public:
    static void Bind();
    // ---- run state (lives for the whole run) ----
    std::unique_ptr<LoginUserInfo> LocalUser;  // none before sign-in and for guests
    float StartPlayTime = 0;                   // engine time when play-time tracking last started
    bool isSavingData = false;                 // a statistics save is outstanding

    bool isLogged() const { return isLogged_; }
    void setIsLogged(bool v) { isLogged_ = v; }
    bool isGuest() const { return isGuest_; }
    void setIsGuest(bool v) { isGuest_ = v; }
    // Kept in memory only; never written to storage.
    const std::string& CacheAccessToken() const { return cacheAccessToken_; }
    void setCacheAccessToken(std::string t) { cacheAccessToken_ = std::move(t); }

    // Signed in: logged, an account and not a guest. Every sending operation needs it.
    bool isSignedIn() const { return isLogged_ && LocalUser && !isGuest_; }

    // Raised after the service confirmed a change of the record.
    static Event<const LoginUserInfo&>& OnUpdateData();
    // The cached object; when none, the first one found in the loaded scenes.
    static vg_DataBase* Instance();
    // Creates the persistent object for guest play in the current world (or returns the existing one).
    static vg_DataBase* CreateGuest(engine::World& world);

    // A sign-in: keeps the account and leaves guest play.
    void OnLogin(const LoginUserInfo& info);
    void RecordTime();
    void FireUpdateData();

    void Awake() override;

  private:
    bool isLogged_ = false;
    bool isGuest_ = false;
    std::string cacheAccessToken_;
};

}  // namespace orva::game
