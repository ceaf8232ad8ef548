/*
 * Defines the GL function pointers, null until Load fills them by name through GLFW.
 */
#include "apps/front/GlFunctions.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace orva::front::gl {

#define ORVA_GL_DEFINE(type, name) type name = nullptr;
ORVA_GL_FUNCTIONS(ORVA_GL_DEFINE)
#undef ORVA_GL_DEFINE

bool Load(const char** missing) {
// Needs a current context. The first failed lookup returns at once, leaving later pointers as they
// were; the reported name is a string literal, so the caller need not free it.
#define ORVA_GL_LOAD(type, name)                                   \
    name = reinterpret_cast<type>(glfwGetProcAddress("gl" #name)); \
    if (!name) {                                                   \
        if (missing) *missing = "gl" #name;                        \
        return false;                                              \
    }
    ORVA_GL_FUNCTIONS(ORVA_GL_LOAD)
#undef ORVA_GL_LOAD
    return true;
}

}  // namespace orva::front::gl
