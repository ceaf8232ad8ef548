#include "engine/render/Camera.h"

#include "engine/anim/AnimatorController.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/render/ModelRenderer.h"
#include "engine/render/SceneLighting.h"

namespace orva::engine {

Camera* SelectCamera(World& world) {
    Camera* best = nullptr;
    for (Camera* c : world.FindObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

void RegisterRenderTypes() {
    static const bool done = [] {
        using reflect::Register;
        Register<Camera>("Camera")
            .base<Component>()
            .field("fieldOfView", &Camera::fieldOfView)
            .field("nearClipPlane", &Camera::nearClipPlane)
            .field("farClipPlane", &Camera::farClipPlane)
            .field("depth", &Camera::depth)
            .field("backgroundColor", &Camera::backgroundColor);
        Register<RenderColor>("RenderColor").base<Component>().field("color", &RenderColor::color);
        RegisterAnimTypes();  // a model is posed by the animator of its character
        ModelRenderer::Bind();
        SceneLighting::Bind();
        return true;
    }();
    (void)done;
}

ORVA_REGISTER {
    RegisterRenderTypes();
}

}  // namespace orva::engine
