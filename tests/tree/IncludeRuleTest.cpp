// The layers' dependency rule, read from the include lines of the tree: a forbidden edge fails the
// build's tests the day it is written, so the rule cannot erode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    const char* folder;                // a source file's folder prefix (the longest match applies)
    std::vector<const char*> allowed;  // prefixes of what it may include
};

// game -> engine, net/client, net/chat, services/http, net; net/client and net/chat -> engine/core, net;
// services/* -> net; engine -> net for Value only; net (outside its client folders) -> nothing of ours.
// engine/reflect counts as the engine core (the core's objects are described through it).
const std::vector<Layer>& Rules() {
    static const std::vector<Layer> rules = {
        {"game/", {"game/", "engine/", "net/client/", "net/chat/", "services/http/", "net/@"}},
        {"net/client/", {"net/client/", "engine/core/", "engine/reflect/", "net/@"}},
        {"net/chat/", {"net/chat/", "engine/core/", "engine/reflect/", "net/@"}},
        {"net/", {"net/@"}},
        {"services/", {"services/@own", "services/common/", "net/@"}},
        {"engine/", {"engine/", "net/Value.h", "net/ValueCodec.h", "net/ByteStream.h"}},
    };
    return rules;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether source (a path from the repository root) may include target (as written in its include).
bool Allowed(const std::string& source, const std::string& target) {
    static const char* const ours[] = {"engine/", "net/", "services/", "game/", "apps/", "tests/", "bench/"};
    bool isOurs = false;
    for (const char* o : ours) isOurs = isOurs || StartsWith(target, o);
    if (!isOurs) return true;  // system and library headers
    const Layer* layer = nullptr;
    for (const Layer& l : Rules())
        if (StartsWith(source, l.folder) &&
            (!layer || std::string(l.folder).size() > std::string(layer->folder).size()))
            layer = &l;
    if (!layer) return true;  // apps, tests and benchmarks may reach any layer
    for (std::string a : layer->allowed) {
        if (a == "net/@") {
            // net's own top folder: net/X.h, not net/client/... or net/chat/...
            if (StartsWith(target, "net/") && target.find('/', 4) == std::string::npos) return true;
        } else if (a == "services/@own") {
            size_t end = source.find('/', 9);
            if (end != std::string::npos && StartsWith(target, source.substr(0, end + 1))) return true;
        } else if (StartsWith(target, a)) {
            return true;
        }
    }
    return false;
}

struct Edge {
    std::string source, target;
};

std::vector<Edge> IncludesOfTree() {
    const fs::path root = ORVA_SOURCE_DIR;
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Edge> edges;
    for (const char* top : {"engine", "net", "services", "game"}) {
        for (auto& e : fs::recursive_directory_iterator(root / top)) {
            auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::string source = fs::relative(e.path(), root).generic_string();
            std::ifstream in(e.path());
            std::smatch m;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, m, include)) edges.push_back({source, m[1]});
        }
    }
    return edges;
}

TEST(IncludeRule, TheTreeHasNoForbiddenEdge) {
    std::vector<Edge> edges = IncludesOfTree();
    ASSERT_GT(edges.size(), 500u);  // the tree was found
    for (const Edge& e : edges)
        EXPECT_TRUE(Allowed(e.source, e.target)) << e.source << " includes " << e.target;
}

// The check itself, on edges written on purpose: each wrong one must be caught.
TEST(IncludeRule, CatchesADeliberatelyWrongInclude) {
    struct Case {
        const char* source;
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"engine/core/World.cpp", "game/core/vg_GameData.h", false},       // the engine knows a game class
        {"engine/ui/Text.cpp", "net/client/RoomClient.h", false},          // the engine beyond Value
        {"engine/core/Component.h", "net/Message.h", false},               // net, but not the Value type
        {"net/Message.cpp", "engine/core/World.h", false},                 // the wire layer reaches up
        {"net/Value.cpp", "net/client/RoomClient.h", false},               // net's top into its client
        {"net/client/RoomClient.cpp", "engine/ui/Text.h", false},          // the client beyond the core
        {"net/chat/ChatClient.cpp", "services/chat/ChatServer.h", false},  // a client into a service
        {"services/chat/ChatServer.cpp", "net/chat/ChatClient.h", false},  // a service into a client
        {"services/room/RoomServer.cpp", "services/chat/ChatServer.h", false},
        {"services/accounts/AccountService.cpp", "engine/core/Log.h", false},
        {"game/lobby/vg_Lobby.cpp", "services/room/RoomServer.h", false},  // the game into the relay
        {"game/lobby/vg_Lobby.cpp", "apps/orva/SimLobby.h", false},
        {"engine/physics/Collider.cpp", "engine/core/World.h", true},
        {"engine/core/Object.h", "net/Value.h", true},
        {"net/client/NetworkView.cpp", "engine/reflect/Registry.h", true},
        {"services/chat/ChatServer.cpp", "net/ChatProtocol.h", true},
        {"services/room/RoomServer.cpp", "services/room/RoomServer.h", true},
        {"game/lobby/vg_Lobby.cpp", "net/client/RoomClient.h", true},
        {"game/account/AccountRequests.cpp", "services/http/HttpClient.h", true},
        {"game/match/vg_GameManager.cpp", "net/RoomSecret.h", true},
        {"apps/orva/main.cpp", "services/room/RoomServer.h", true},
        {"engine/core/World.cpp", "<vector>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Allowed(c.source, c.target), c.allowed) << c.source << " -> " << c.target;
}

}  // namespace
