/*
 * Runs the 3D pass and then the UI pass over the same framebuffer, and reads the result back.
 */
#include "apps/front/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

namespace orva::front {

// The UI pass is not set up if the scene fails, so error keeps the first failure.
bool GlRenderer::Init(std::string* error) {
    return scene_.Init(error) && ui_.Init(error);
}

// The scene clears the frame, so the UI must come second.
void GlRenderer::Draw(engine::World& world, int width, int height) {
    glViewport(0, 0, width, height);
    scene_.Draw(world, width, height);
    ui_.Draw(world, width, height);
}

// Call before the buffers are swapped, as it reads the back buffer.
std::vector<unsigned char> GlRenderer::ReadPixels(int width, int height) const {
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first: with height 3, row 0 goes to row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(y * row), row,
                    topDown.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    return topDown;
}

}  // namespace orva::front
