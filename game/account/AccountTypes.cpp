/*
 * Registers the account components and the service asset with the reflection registry by running
 * the Bind of each in turn.
 */
#include "game/account/AccountTypes.h"

#include "game/account/vg_ChangePassword.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_DataBaseStatictics.h"
#include "game/account/vg_LoginPro.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/account/vg_ResetPassword.h"
#include "game/account/vg_SignIn.h"
#include "game/account/vg_SignUp.h"

namespace orva::game {

void RegisterAccountTypes() {
    // A function-local static is initialised once, even with several threads calling, so repeated
    // calls skip the Bind list.
    static const bool once = [] {
        vg_LoginProDataBase::Bind();
        vg_DataBase::Bind();
        vg_LoginPro::Bind();
        vg_SignIn::Bind();
        vg_SignUp::Bind();
        vg_ResetPassword::Bind();
        vg_ChangePassword::Bind();
        vg_DataBaseStatictics::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
