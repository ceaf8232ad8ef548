/*
 * Binds NetworkView to the reflection registry on the first call; later calls do nothing.
 */
#include "net/client/NetClientTypes.h"

#include "net/client/NetworkView.h"

namespace orva::net {

void RegisterNetClientTypes() {
    static const bool once = [] {
        NetworkView::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::net
