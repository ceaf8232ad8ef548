/*
 * Binds the render components to reflection on the first call; the function-local static makes
 * later calls do nothing, even from several threads.
 */
#include "engine/render/RenderTypes.h"

#include "engine/render/Camera.h"
#include "engine/render/ModelRenderer.h"
#include "engine/render/RenderColor.h"
#include "engine/render/SceneLighting.h"

namespace orva::engine {

void RegisterRenderTypes() {
    static const bool once = [] {
        Camera::Bind();
        RenderColor::Bind();
        ModelRenderer::Bind();
        SceneLighting::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
