#include "game/account/AccountTypes.h"

#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"

namespace orva::game {

void RegisterAccountTypes() {
    static const bool once = [] {
        vg_LoginProDataBase::Bind();
        vg_DataBase::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
