// vg_LoginProDataBase.cpp -- script addresses and name filtering of the web-service configuration.
#include "game/account/vg_LoginProDataBase.h"

#include <algorithm>
#include <cctype>

#include "engine/assets/Assets.h"
#include "engine/core/CoreTypes.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/vg_DataBaseUtils.h"
#include "net/AsciiCase.h"

namespace orva::game {
namespace {

// An absolute http(s) address with a host and nothing that cannot appear in one.
bool WellFormedAbsolute(const std::string& url) {
    size_t scheme = url.find("://");
    // A separator at position 0 has no scheme in front of it, so "://host" is refused as well as
    // text without a separator.
    if (scheme == std::string::npos || scheme == 0) return false;
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalpha(static_cast<unsigned char>(url[i]))) return false;
    size_t hostEnd = url.find_first_of("/?#", scheme + 3);
    std::string host =
        url.substr(scheme + 3, hostEnd == std::string::npos ? std::string::npos : hostEnd - scheme - 3);
    if (host.empty() || host[0] == ':') return false;
    // The unsigned type keeps bytes of 0x80 and up positive, so non-ASCII text is caught by the
    // last test, and control characters and the space by the first.
    for (unsigned char c : url)
        if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
            c == '|' || c == '}' || c >= 0x7f)
            return false;
    return true;
}

// The one list behind Bind, ReadJson and ToJson. A new field has to be added here to be
// registered, read and written. The member's own name becomes the JSON key, so renaming a member
// stops existing files from filling it.
#define ORVA_ASSET_FIELDS(X)                                                                                \
    X(PhpHostPath)                                                                                          \
    X(SecretKey)                                                                                            \
    X(OnLoginLoadLevel) X(LoginPhp) X(RegisterPhp) X(DataBasePhp) X(RankingPhp) X(GetIpPhp) X(BanListPhp)   \
        X(BanPhp) X(ResetPassword) X(ChangePassword) X(RequestUser) X(SupportPhp) X(DataBaseCreator)        \
            X(ClanPhp) X(AutomaticallyLoadScene) X(UpdateIP) X(DetectBan) X(RequiredEmailVerification)      \
                X(CanRegisterSameEmail) X(BanComprobationInMid) X(PlayerCanChangeNick) X(MinPasswordLenght) \
                    X(CheckBanEach) X(FilterUserNames) X(UserNameFilters)

}  // namespace

std::string vg_LoginProDataBase::GetUrl(URLType type) const {
    const std::string* script = nullptr;
    switch (type) {
        case URLType::Login:
            script = &LoginPhp;
            break;
        case URLType::Register:
            script = &RegisterPhp;
            break;
        case URLType::DataBase:
            script = &DataBasePhp;
            break;
        case URLType::Ranking:
            script = &RankingPhp;
            break;
        case URLType::GetIP:
            script = &GetIpPhp;
            break;
        case URLType::BanList:
            script = &BanListPhp;
            break;
        case URLType::Ban:
            script = &BanPhp;
            break;
        case URLType::ResetPassword:
            script = &ResetPassword;
            break;
        case URLType::ChangePassword:
            script = &ChangePassword;
            break;
        case URLType::RequestUser:
            script = &RequestUser;
            break;
        case URLType::Support:
            script = &SupportPhp;
            break;
        case URLType::Creator:
            script = &DataBaseCreator;
            break;
        case URLType::Clans:
            script = &ClanPhp;
            break;
    }
    // script stays null for a value outside the enum, and the address then ends in "None.php".
    std::string url = PhpHostPath + (script ? *script : std::string("None")) + ".php";
    if (!WellFormedAbsolute(url))
        vg_DataBaseUtils::LogWarning()(
            "URL is not well formed, please check if your php script have the same name and have assign the "
            "host "
            "path.");
    return url;
}

// Matches anywhere inside the name, not just whole words: the filter "bot" also refuses "Abbott".
// An empty filter word would match every name. FilterUserNames is not consulted here;
// vg_SignUp::Validate combines it with this result.
bool vg_LoginProDataBase::FilterName(const std::string& userName) const {
    std::string name = net::AsciiLower(userName);
    for (const auto& word : UserNameFilters)
        if (name.find(net::AsciiLower(word)) != std::string::npos) return true;
    return false;
}

void vg_LoginProDataBase::ReadJson(const nlohmann::json& file) {
    // Both branches are references into the caller's JSON, so nothing is copied and j is valid
    // only as long as file is.
    const nlohmann::json& j = file.is_object() && file.contains("fields") ? file["fields"] : file;
    if (!j.is_object()) return;
// Each field has its own try block, so a value of the wrong type, such as text for
// MinPasswordLenght, costs a warning for that field and the rest are still read.
#define ORVA_READ(f)                                                     \
    if (j.contains(#f)) {                                                \
        try {                                                            \
            j.at(#f).get_to(f);                                          \
        } catch (const std::exception&) {                                \
            vg_DataBaseUtils::LogWarning()("LoginDataBasePro: bad " #f); \
        }                                                                \
    }
    ORVA_ASSET_FIELDS(ORVA_READ)
#undef ORVA_READ
}

namespace {
// The cached asset, one per world (a device's static).
struct LoginProStatics {
    engine::Handle<vg_LoginProDataBase> asset;
};
}  // namespace

// The result can be null, so callers have to test it, as vg_SignUp does. A failed load leaves the
// handle empty, and the next call tries the load again.
vg_LoginProDataBase* vg_LoginProDataBase::Instance() {
    auto& s = engine::WorldStatic<LoginProStatics>::Get();
    if (!s.asset) {
        s.asset = engine::Resources::Load<vg_LoginProDataBase>("LoginDataBasePro");
    }
    return s.asset.get();
}

void vg_LoginProDataBase::Bind() {
    using D = vg_LoginProDataBase;
    auto t = reflect::Register<D>("vg_LoginProDataBase");
    t.base<engine::DataAsset>();
// Stringizing the member name registers it under the same name that ReadJson and ToJson use as
// key.
#define ORVA_FIELD(f) t.field(#f, &D::f);
    ORVA_ASSET_FIELDS(ORVA_FIELD)
#undef ORVA_FIELD
}

// Writes the bare fields without the "type" and "fields" wrapper; ReadJson accepts that form, so
// its output can be read back.
nlohmann::json vg_LoginProDataBase::ToJson() const {
    nlohmann::json j;
#define ORVA_WRITE(f) j[#f] = f;
    ORVA_ASSET_FIELDS(ORVA_WRITE)
#undef ORVA_WRITE
    return j;
}

}  // namespace orva::game
