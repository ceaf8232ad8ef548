/*
 * Moves data from nested tables and arrays into C++ structs, and calls methods on objects, through
 * type descriptions that are looked up by name. The registration block describes a few small types
 * made for these tests, and the tests then work through those descriptions. Two tests read a
 * Config: one from good data, followed by a write and a second read, and one from a series of bad
 * values whose error paths are checked. The last test creates a component in a World by its type
 * name and calls its methods with generic values, so it depends on the base links given at
 * registration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Color.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::reflect {
namespace {

using engine::Color;
using engine::Vector3;
using net::ValueArray;
using net::ValueTable;

enum class Kind { Shotgun = 0, Machinegun = 1, Sniper = 2 };

struct Gun {
    std::string Name;
    // The default is a value that the good data never uses: it sets Sniper by name and Shotgun by
    // number, so neither enum check can pass on an untouched field.
    Kind Type = Kind::Machinegun;
    int Damage = 0;
    float FireRate = 0.1f;
};

struct Config {
    // Starts true because the tests load false into it; a false afterwards proves that the field
    // was really read.
    bool Flag = true;
    std::vector<Gun> Guns;
    Gun Favourite;
    Color Tint = Color::blue();
    Vector3 Spawn;
    std::vector<int> Numbers;
};

class Mover : public engine::Component {
  public:
    // Tells the tests which function ran: Step adds to it, Mover::Hit sets -1 and FastMover::Hit
    // sets -2.
    int steps = 0;
    float lastSpeed = 0;
    std::string lastName;
    void Step(int n, float speed, std::string who) {
        steps += n;
        lastSpeed = speed;
        lastName = std::move(who);
    }
    int Twice(int v) const { return 2 * v; }
    virtual void Hit() { steps = -1; }
};

class FastMover : public Mover {
  public:
    void Hit() override { steps = -2; }
    void Update() override {}
};

// A field can be read or written only under the name given here. FastMover lists just its base, so
// finding Step, Twice or Hit on it has to go through Mover's entry.
ORVA_REGISTER {
    Register<Kind>("Kind").values({{"Shotgun", 0}, {"Machinegun", 1}, {"Sniper", 2}});
    Register<Gun>("Gun")
        .field("Name", &Gun::Name)
        .field("Type", &Gun::Type)
        .field("Damage", &Gun::Damage)
        .field("FireRate", &Gun::FireRate);
    Register<Config>("Config")
        .field("Flag", &Config::Flag)
        .field("Guns", &Config::Guns)
        .field("Favourite", &Config::Favourite)
        .field("Tint", &Config::Tint)
        .field("Spawn", &Config::Spawn)
        .field("Numbers", &Config::Numbers);
    Register<Mover>("Mover")
        .base<engine::Component>()
        .field("steps", &Mover::steps)
        .method("Step", &Mover::Step)
        .method("Twice", &Mover::Twice)
        .method("Hit", &Mover::Hit);
    Register<FastMover>("FastMover").base<Mover>();
}

TEST(Registry, RecordsFillFromNestedValuesByFieldName) {
    const TypeInfo* type = FindType("Config");
    ASSERT_NE(type, nullptr);
    Value data = ValueTable{
        {"Flag", false},
        {"Guns", ValueArray{ValueTable{{"Name", "M4"}, {"Type", "Sniper"}, {"Damage", 30}},
                            ValueTable{{"Name", "AK"}, {"Type", 0}, {"FireRate", 0.25}}}},
        {"Favourite", ValueTable{{"Name", "Knife"}}},
        {"Tint", "FF000080"},
        {"Spawn", ValueArray{1, 2.5, 3}},
        {"Numbers", ValueArray{4, 5}},
        {"Extra", 1},
    };
    Config c;
    ReadContext ctx;
    ASSERT_TRUE(type->Read(&c, data, ctx)) << (ctx.errors.empty() ? "" : ctx.errors[0]);
    EXPECT_FALSE(c.Flag);
    ASSERT_EQ(c.Guns.size(), 2u);
    EXPECT_EQ(c.Guns[0].Type, Kind::Sniper);
    EXPECT_EQ(c.Guns[0].Damage, 30);
    EXPECT_FLOAT_EQ(c.Guns[0].FireRate, 0.1f);  // absent keys keep defaults
    EXPECT_EQ(c.Guns[1].Type, Kind::Shotgun);
    EXPECT_FLOAT_EQ(c.Guns[1].FireRate, 0.25f);
    EXPECT_EQ(c.Favourite.Name, "Knife");
    EXPECT_EQ(c.Tint.ToHexRGBA(), "FF000080");
    EXPECT_EQ(c.Spawn, (Vector3{1, 2.5f, 3}));
    EXPECT_THAT(c.Numbers, ::testing::ElementsAre(4, 5));
    ASSERT_EQ(ctx.warnings.size(), 1u);  // the unknown key is reported, not fatal
    EXPECT_THAT(ctx.warnings[0], ::testing::HasSubstr("Extra"));

    // Writing gives back the same values.
    Config again;
    // A fresh context keeps the warning about Extra from the first read out of this one.
    ReadContext ctx2;
    ASSERT_TRUE(type->Read(&again, type->Write(&c), ctx2));
    EXPECT_EQ(again.Guns[1].Name, "AK");
    EXPECT_EQ(again.Tint, c.Tint);
}

TEST(Registry, BadValuesAreReportedWithTheirPathAndOtherFieldsStillLoad) {
    struct Case {
        const char* what;
        Value data;
        const char* pathInError;
    } cases[] = {
        {"string for int", ValueTable{{"Guns", ValueArray{ValueTable{{"Damage", "lots"}}}}},
         "Guns[0].Damage"},
        {"fraction for int", ValueTable{{"Guns", ValueArray{ValueTable{{"Damage", 1.5}}}}}, "Guns[0].Damage"},
        {"unknown enum", ValueTable{{"Favourite", ValueTable{{"Type", "Laser"}}}}, "Favourite.Type"},
        {"table for list", ValueTable{{"Numbers", ValueTable{}}}, "Numbers"},
        {"bad colour", ValueTable{{"Tint", "#nothex"}}, "Tint"},
        {"short vector", ValueTable{{"Spawn", ValueArray{1}}}, "Spawn"},
        {"out of range", ValueTable{{"Numbers", ValueArray{int64_t{1} << 40}}}, "Numbers[0]"},
    };
    // Each case spoils one value and names the path its first error must contain, with list
    // positions counted from 0. The out of range case uses 2^40, or 1099511627776, which is a
    // whole number but does not fit a 32-bit int.
    for (auto& c : cases) {
        Config cfg;
        Value data = c.data;
        // Adds one good field to every bad table, so the check on Flag below shows that a failed
        // read still loads the fields that are fine.
        data.get<ValueTable>()["Flag"] = false;
        ReadContext ctx;
        EXPECT_FALSE(TypeOf<Config>().Read(&cfg, data, ctx)) << c.what;
        ASSERT_FALSE(ctx.errors.empty()) << c.what;
        EXPECT_THAT(ctx.errors[0], ::testing::HasSubstr(c.pathInError)) << c.what;
        EXPECT_FALSE(cfg.Flag) << c.what;
    }
}

TEST(Registry, MethodsAreCalledByNameWithConvertedArgumentsIncludingInheritedAndVirtual) {
    engine::WorldOptions o;
    o.logToStderr = false;
    engine::World w(o);
    engine::Component* c = w.CreateGameObject("m")->AddComponent("FastMover");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reflectType()->name, "FastMover");
    auto* mover = dynamic_cast<FastMover*>(c);
    ASSERT_NE(mover, nullptr);

    // The cast to void* gives the address of the whole object, whatever base c points to.
    // FindMethod receives self by address and may change it, so self is set again before each new
    // lookup.
    void* self = dynamic_cast<void*>(c);
    const MethodInfo* step = c->reflectType()->FindMethod("Step", &self);
    ASSERT_NE(step, nullptr);
    Value args[] = {Value(uint8_t{3}), Value(2), Value("bob")};  // byte -> int, int -> float
    std::string error;
    ASSERT_TRUE(step->Invoke(self, args, nullptr, &error)) << error;
    EXPECT_EQ(mover->steps, 3);
    EXPECT_FLOAT_EQ(mover->lastSpeed, 2.0f);
    EXPECT_EQ(mover->lastName, "bob");

    Value result;
    Value one[] = {Value(21)};
    self = dynamic_cast<void*>(c);
    ASSERT_TRUE(c->reflectType()->FindMethod("Twice", &self)->Invoke(self, one, &result));
    EXPECT_EQ(result, Value(42));

    self = dynamic_cast<void*>(c);
    ASSERT_TRUE(c->reflectType()->FindMethod("Hit", &self)->Invoke(self, {}));
    EXPECT_EQ(mover->steps, -2);  // the override runs

    // Arity and type mismatches are refused without calling.
    self = dynamic_cast<void*>(c);
    Value wrongType[] = {Value("x"), Value(1.0f), Value("y")};
    EXPECT_FALSE(step->Invoke(self, wrongType, nullptr, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("expected int"));
    // The array holds a single value while Step takes three, so the call stops at the argument
    // count.
    EXPECT_FALSE(step->Invoke(self, one, nullptr, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("expected 3 arguments"));
    EXPECT_EQ(mover->steps, -2);

    // The component-level call walks the same table.
    EXPECT_TRUE(c->CallMethod("Step", args, nullptr, &error)) << error;
    // Hit left steps at -2 and this call adds 3, giving 1. The two refused calls in between added
    // nothing.
    EXPECT_EQ(mover->steps, 1);
    EXPECT_FALSE(c->CallMethod("Fly", {}, nullptr, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("no method Fly"));

    // Registration saw which ticks the class overrides.
    EXPECT_EQ(FindType("FastMover")->userFlags & 7, engine::TickUpdate);
    EXPECT_EQ(FindType("Mover")->userFlags & 7, 0u);
    EXPECT_EQ(w.CreateGameObject("x")->AddComponent("NoSuchType"), nullptr);
    EXPECT_EQ(w.CreateGameObject("y")->AddComponent("Gun"), nullptr);  // not a component
}

}  // namespace
}  // namespace orva::reflect
