// vg_LoginProDataBase.h -- the web-service configuration asset ("LoginDataBasePro").
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/DataAsset.h"

namespace orva::game {

class vg_LoginProDataBase : public engine::DataAsset {
  public:
    static void Bind();
    enum class URLType {
        Login = 0,
        Register = 1,
        DataBase = 2,
        Ranking = 3,
        GetIP = 4,
        BanList = 5,
        Ban = 6,
        ResetPassword = 7,
        ChangePassword = 8,
        RequestUser = 9,
        Support = 10,
        Creator = 11,
        Clans = 12
    };

    std::string PhpHostPath;
    std::string SecretKey = "000000";
    std::string OnLoginLoadLevel = "NextLevelName";
    std::string LoginPhp = "vg_Login";
    std::string RegisterPhp = "vg_Register";
    std::string DataBasePhp = "vg_DataBase";
    std::string RankingPhp = "vg_Ranking";
    std::string GetIpPhp = "vg_GetIP";
    std::string BanListPhp = "vg_BanList";
    std::string BanPhp = "vg_Ban";
    std::string ResetPassword = "vg_ResetPassword";
    std::string ChangePassword = "vg_ChangePassword";
    std::string RequestUser = "vg_RequestUser";
    std::string SupportPhp = "vg_Support";
    std::string DataBaseCreator = "vg_DatabaseCreator";
    std::string ClanPhp = "vg_Clan";
    bool AutomaticallyLoadScene = false;
    bool UpdateIP = true;
    bool DetectBan = true;
    bool RequiredEmailVerification = true;
    bool CanRegisterSameEmail = false;
    bool BanComprobationInMid = true;
    bool PlayerCanChangeNick = true;
    int MinPasswordLenght = 5;
    int CheckBanEach = 10;
    bool FilterUserNames = true;
    std::vector<std::string> UserNameFilters;

    // "{PhpHostPath}{script}.php"; logs a warning (and still returns it) when not a well-formed absolute
    // address.
    std::string GetUrl(URLType type) const;
    int CanRegisterSameEmailInt() const { return CanRegisterSameEmail ? 1 : 0; }
    // The registration's "emailVerification": 1 when new accounts are active at once.
    int RequiereVerification() const { return RequiredEmailVerification ? 0 : 1; }
    // True when the lower-cased name contains a lower-cased filter word.
    bool FilterName(const std::string& userName) const;

    // The "LoginDataBasePro" asset of the current world, loaded on first use and cached;
    // null (logged) when it is missing or of another type.
    static vg_LoginProDataBase* Instance();

    // Reads fields by name from the asset file's JSON ({"type", "fields"} or the bare fields);
    // fields missing from it keep their values. For code that runs without a world (services, tools).
    void ReadJson(const nlohmann::json& j);
    nlohmann::json ToJson() const;
};

}  // namespace orva::game
