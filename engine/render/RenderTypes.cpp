#include "engine/render/RenderTypes.h"

#include "engine/render/Camera.h"

namespace orva::engine {

void RegisterRenderTypes() {
    static const bool once = [] {
        Camera::Bind();
        RenderColor::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
