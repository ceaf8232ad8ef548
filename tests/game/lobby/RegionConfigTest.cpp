/*
 * Checks how a region code is turned into an endpoint, from the parsed text through to the
 * connector that opens it. A region's own entry comes first, then the default, and with neither
 * the endpoint is embedded. Input that is refused leaves the earlier entries unchanged.
 */
#include <gtest/gtest.h>

#include "game/lobby/RegionConfig.h"

namespace orva::game {
namespace {

TEST(RegionConfig, EmbeddedByDefaultAndOverridesPerRegion) {
    RegionConfig c;
    EXPECT_TRUE(c.EndpointOf("eu").embedded());
    std::string error;
    ASSERT_TRUE(c.Parse(R"({"default": {"host": "10.1.1.1", "port": 5055},
                           "regions": {"au": {"host": "au.relay", "port": 6000}, "eu": {"host": "embedded"}}})",
                        error))
        << error;
    EXPECT_EQ(c.EndpointOf("au"), (RegionEndpoint{"au.relay", 6000}));
    // An explicit embedded entry holds against the remote default, while usw, which has no entry,
    // takes that default.
    EXPECT_TRUE(c.EndpointOf("eu").embedded());
    EXPECT_EQ(c.EndpointOf("usw"), (RegionEndpoint{"10.1.1.1", 5055}));
}

TEST(RegionConfig, RefusesBadInputAndKeepsWhatItHad) {
    const char* bad[] = {
        "not json",
        "[]",
        R"({"regions": {"mars": {"host": "a", "port": 1}}})",
        R"({"regions": {"none": {"host": "a", "port": 1}}})",
        R"({"regions": {"eu": {"host": "a", "port": 70000}}})",
        R"({"regions": {"eu": {"host": "a"}}})",
        R"({"regions": {"eu": {"host": "", "port": 1}}})",
        R"({"default": {"host": 3, "port": 1}})",
    };
    for (const char* text : bad) {
        RegionConfig c;
        // Each bad text meets a fresh config with one known entry, so a partly applied parse would
        // show.
        c.Set("eu", {"kept", 1});
        std::string error;
        EXPECT_FALSE(c.Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(c.EndpointOf("eu"), (RegionEndpoint{"kept", 1})) << text;
    }
}

TEST(RegionConfig, MissingFileIsTheEmbeddedDefault) {
    RegionConfig c;
    std::string error;
    // A missing file counts as success and not as an error.
    EXPECT_TRUE(c.Load("/nonexistent/regions.json", error));
    EXPECT_TRUE(c.EndpointOf("jp").embedded());
}

TEST(RegionConfig, ConnectorResolvesTheRegion) {
    RegionConfig c;
    c.Set("kr", {"kr.host", 7});
    std::vector<RegionEndpoint> opened;
    auto connect = MakeRegionConnector(c, [&](const RegionEndpoint& e) {
        opened.push_back(e);
        // The null transport is enough, since the test looks at the endpoints handed over and
        // opens no connection.
        return std::unique_ptr<net::Transport>();
    });
    connect("kr");
    connect("eu");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (RegionEndpoint{"kr.host", 7}));
    EXPECT_TRUE(opened[1].embedded());
}

}  // namespace
}  // namespace orva::game
