// LoginDevice.h -- one device running the shipped login scene against the real account service
// (tests/services/accounts's ServiceUnderTest), driven through its widgets; its preferences and
// protected store live in a folder that outlives the device, so a restart is a new Device on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/Assets.h"
#include "engine/assets/PreferenceStore.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/Toggle.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginPro.h"
#include "game/account/vg_LoginProDataBase.h"
#include "tests/services/accounts/AccountTestSupport.h"
#include "tests/support/Wait.h"

namespace orva::test {

// Runs a login client inside a test: a world with the shipped content, its settings pointed at the
// service under test, and a driver that finds widgets by name, clicks them and advances frames.
// Calls that touch the world go through In(), which makes this device's world the current one, so
// several worlds can exist in one process. Nothing moves by itself: time passes only in the frames
// that Until, Click and Type run. A test therefore acts, waits with Until for the visible result,
// and then checks it.
class LoginDevice {
  public:
    LoginDevice(testing::ServiceUnderTest& service, const std::filesystem::path& dataDir,
                bool emailVerification = false)
        : world_(Options()) {
        // The order of the steps matters. The singletons below need a current world, the sink must
        // be in place before the scene can log, and the asset must be altered before the scene's
        // scripts read it, so loading the scene comes last.
        engine::World::Scope scope(world_);
        log_ = std::make_shared<engine::CaptureSink>();
        world_.log().AddSink(log_);
        engine::Display::Of(world_).SetResolution(1280, 720);
        engine::ui::EventSystem::Of(world_);
        engine::Assets::Of(world_).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
        engine::PreferenceStore::Of(world_).Open(dataDir, "player");
        game::AccountWeb::Reset({5, 2});
        // This is the world's cached copy of the asset, so later Instance() calls in this device
        // see the changes, while the file on disk and other devices keep their own values.
        game::vg_LoginProDataBase* a = game::vg_LoginProDataBase::Instance();
        a->PhpHostPath = service.asset.PhpHostPath;
        a->SecretKey = service.asset.SecretKey;
        a->RequiredEmailVerification = emailVerification;
        a->CheckBanEach = 1;
        driver_ = std::make_unique<engine::ui::UiDriver>(world_, 1.0f / 30);
        engine::SceneManager::LoadSceneNow(world_, "Login");
    }

    engine::World& world() { return world_; }
    engine::CaptureSink& log() { return *log_; }
    // The plain auto return type copies the result, so a reference handed back by f does not
    // outlast the scope; a returned pointer is good only as long as the world keeps the object.
    template <class F>
    auto In(F&& f) {
        engine::World::Scope scope(world_);
        return f();
    }

    game::vg_LoginPro* login() { return In([&] { return world_.FindObjectOfType<game::vg_LoginPro>(true); }); }
    game::vg_DataBase* database() { return In([] { return game::vg_DataBase::Instance(); }); }

    // Frames until done() holds (wall-clock deadline: the service answers on its own threads).
    bool Until(const std::function<bool()>& done, int seconds = 20) {
        return WaitFor([&] { return In(done); }, [&] { In([&] { driver_->Frame(); }); },
                       std::chrono::seconds(seconds));
    }
    bool Visible(std::string_view name) {
        return In([&] {
            engine::GameObject* go = driver_->Find(name);
            return go && go->activeInHierarchy();
        });
    }
    // False also when no such widget exists or it has no Selectable, so an expected false does not
    // prove that the widget is there.
    bool Interactable(std::string_view name) {
        return In([&] {
            engine::GameObject* go = driver_->Find(name);
            auto* s = go ? go->GetComponent<engine::ui::Selectable>() : nullptr;
            return s && s->interactable;
        });
    }
    std::string Text(std::string_view name) {
        return In([&] { return driver_->TextOf(name); });
    }
    // An input field's text, also while its panel is hidden.
    std::string FieldText(std::string_view name) {
        return In([&] {
            engine::GameObject* go = world_.Find(name, true);
            auto* f = go ? go->GetComponent<engine::ui::InputField>() : nullptr;
            return f ? f->text() : std::string();
        });
    }
    // The extra frame lets the click take effect before the call returns, so a message that needs
    // no answer from the service can be checked at once.
    bool Click(std::string_view name) {
        return In([&] {
            bool ok = driver_->Click(name);
            driver_->Frame();
            return ok;
        });
    }
    // Replaces the whole text instead of typing key by key. The assertion leaves only the lambda,
    // so after an unknown field the calling test runs on, marked as failed.
    void Type(std::string_view field, const std::string& text) {
        In([&] {
            engine::GameObject* go = driver_->Find(field);
            ASSERT_TRUE(go) << field;
            go->GetComponent<engine::ui::InputField>()->setText(text);
            driver_->Frame();
        });
    }
    // Searches everything logged since the device was built, so a message from an earlier step
    // matches too.
    bool Logged(std::string_view part) {
        for (const auto& e : log_->entries())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }
    std::string Scene() {
        return In([] {
            engine::Scene* s = engine::SceneManager::GetActiveScene();
            return s ? s->name() : std::string();
        });
    }
    // Signs in through the sign-in panel and waits for the welcome panel.
    bool SignIn(const std::string& name, const std::string& pass, bool remember = false) {
        // Visible is asked first because login() has an object to return only while the login
        // scene is loaded; a request still running has to end before the form is used.
        if (!Until([&] { return Visible("SignInPanel") && !login()->isRequesting; })) return false;
        Type("UserNameInput", name);
        Type("PasswordInput", pass);
        // Set in both directions, so a toggle left on by an earlier sign-in cannot carry over.
        In([&] {
            driver_->Find("RememberToggle")->GetComponent<engine::ui::Toggle>()->setIsOn(remember);
        });
        return Click("SignInButton") && Until([&] { return Visible("SignedInPanel"); });
    }

  private:
    static engine::WorldOptions Options() {
        engine::WorldOptions o;
        o.name = "login-device";
        return o;
    }
    // Declared first and so destroyed last: the driver was built on this world and must go before
    // it.
    engine::World world_;
    std::shared_ptr<engine::CaptureSink> log_;
    std::unique_ptr<engine::ui::UiDriver> driver_;
};

}  // namespace orva::test
