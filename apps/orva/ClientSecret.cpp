// ClientSecret.cpp -- where the client's request-hash secret comes from.
#include "apps/orva/ClientSecret.h"

#include <cstdio>
#include <fstream>

#include "engine/assets/PreferenceStore.h"
#include "game/account/vg_LoginProDataBase.h"
#include "net/AccountProtocol.h"

namespace orva::app {

// Each failure fills error, which must not be null, and returns an empty string; a usable secret
// is never empty, so callers can test for that.
std::string ReadSecretFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return *error = "cannot read the secret file " + file.string(), "";
    // getline removes only the newline, so a file with CRLF line ends would leave a carriage
    // return in the secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.size() > 256)
        return *error = "the secret file " + file.string() + " must hold the secret on its first line", "";
    // Reading the bytes as unsigned keeps those above 0x7f from turning negative; 0x21 to 0x7e
    // pass.
    for (unsigned char c : line)
        if (c <= ' ' || c >= 0x7f)
            return *error = "the secret in " + file.string() + " may hold printable ASCII without spaces only", "";
    return line;
}

// A file named by the flag wins over the one in the data folder. Once a file is chosen, a bad one
// fails the call instead of falling back to the configured secret.
bool ApplyClientSecret(const std::string& flagFile, std::string* error) {
    game::vg_LoginProDataBase* asset = game::vg_LoginProDataBase::Instance();
    if (!asset) return *error = "the web-service configuration \"LoginDataBasePro\" could not be loaded", false;
    std::filesystem::path file = flagFile;
    if (file.empty()) {
        const std::filesystem::path dir = engine::UserDataDirectory("orva");
        if (!dir.empty() && std::filesystem::exists(dir / "accounts-secret")) file = dir / "accounts-secret";
    }
    if (!file.empty()) {
        std::string secret = ReadSecretFile(file, error);
        if (secret.empty()) return false;
        asset->SecretKey = secret;
        std::printf("accounts: request-hash secret from %s\n", file.string().c_str());
    }
    // Compared after any override, so a file that holds the public default also brings the
    // warning.
    if (asset->SecretKey == net::account::kPublicDefaultSecret)
        std::fprintf(stderr,
                     "warning: the account requests use the public default secret, which anyone can read in the "
                     "shipped client; a server with its own secret needs it here too (--secret-file FILE, or "
                     "the file accounts-secret in the user's data folder)\n");
    return true;
}

}  // namespace orva::app
