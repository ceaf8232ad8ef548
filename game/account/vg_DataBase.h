// vg_DataBase.h -- the signed-in user object that lives for the whole run: the account record, match
// results, coins and play time sent to the web service, the periodic ban check.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "game/account/LoginUserInfo.h"
#include "game/core/Event.h"
#include "services/http/HttpClient.h"

namespace orva::engine {
class World;
}

namespace orva::game {

class vg_LoginProDataBase;

class vg_DataBase : public engine::Component {
  public:
    static void Bind();
    // ---- run state (lives for the whole run) ----
    std::unique_ptr<LoginUserInfo> LocalUser;  // none before sign-in and for guests
    float StartPlayTime = 0;                   // engine time when play-time tracking last started
    bool isSavingData = false;                 // a statistics save is outstanding
    // How often a save whose request never reached the service is sent again (totals and balances
    // are absolute, so a repeat cannot count twice).
    int TransportRetries = 3;
    float RetryDelay = 2;

    bool isLogged() const { return isLogged_; }
    void setIsLogged(bool v) { isLogged_ = v; }
    bool isGuest() const { return isGuest_; }
    void setIsGuest(bool v) { isGuest_ = v; }
    // Kept in memory only; never written to storage.
    const std::string& CacheAccessToken() const { return cacheAccessToken_; }
    void setCacheAccessToken(std::string t) { cacheAccessToken_ = std::move(t); }
    vg_LoginProDataBase* Data() const;

    // Signed in: logged, an account and not a guest. Every sending operation needs it.
    bool isSignedIn() const { return isLogged_ && LocalUser && !isGuest_; }

    // Raised after the service confirmed a change of the record.
    static Event<const LoginUserInfo&>& OnUpdateData();
    // Raised when a ban check found the account banned and signed it out.
    static Event<const std::string&>& OnSignedOut();
    // The cached object; when none, the first one found in the loaded scenes.
    static vg_DataBase* Instance();
    // Creates the persistent object for guest play in the current world (or returns the existing one).
    static vg_DataBase* CreateGuest(engine::World& world);

    // A sign-in: keeps the account and leaves guest play; starts the periodic ban check.
    void OnLogin(const LoginUserInfo& info);
    void RecordTime();
    void StopAndSaveTime();
    void SaveData(int score, int kills, int deaths);
    void SaveData();
    void SaveNewCoins(int newCoins);
    bool SubtractCoins(int coins);
    void SavenAllCoins(int Coins);
    void BanComprobation();
    void BanLocalUser(const std::string& reason);
    void FireUpdateData();
    std::string GetUserToken() const;
    // Forgets the account (after a ban): not logged, no record, no password in memory.
    void SignOut(const std::string& why);

    // Requests of this object still waiting for an answer (tests and the final fade wait on it).
    int pendingRequests() const { return pending_; }

    void Awake() override;

  private:
    engine::Task SaveTask();
    engine::Task CoinsTask(int balance);
    engine::Task PlayTimeTask(int seconds);
    engine::Task BanCheckTask();
    engine::Task SelfBanTask(std::string reason);
    engine::Task BanCheckLoop(float every);
    // Posts, sending again after transport failures (never after an answer).
    engine::Task PostWithRetry(int script, http::HttpForm form, http::HttpResponse* out);
    void RegisterStaff(const LoginUserInfo& info);

    bool isLogged_ = false;
    bool isGuest_ = false;
    std::string cacheAccessToken_;
    engine::TaskHandle banLoop_;
    int pending_ = 0;
};

}  // namespace orva::game
