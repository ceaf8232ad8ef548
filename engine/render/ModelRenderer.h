// ModelRenderer.h -- draws a model asset on its object, posed by the character's animator state (or
// by how fast the character moves), optionally held by a joint of the model above it (a gun in a hand).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/render/Matrix4.h"

namespace orva::engine {

struct Model;

class ModelRenderer : public Component {
  public:
    std::string model;             // content/models/<model>.gltf
    Color color = Color::white();  // multiplies the model's material colours (team colours)
    std::string attachTo;          // a joint of the nearest ModelRenderer above; empty: the object itself
    std::string clip;              // played when the animator names no clip the model has
    bool castShadows = true;
    float walkSpeed = 1.0f;  // metres per second from which an unanimated character walks, then runs
    float runSpeed = 4.5f;

    static void Bind();

    // The model, loaded on first use from the world's content folder; nullptr when it cannot be.
    const Model* Resolve();
    // Advances the pose to the world's time and returns node transforms in model space.
    const std::vector<Matrix4>& Posed();
    // Where model space sits in the world (the holding joint's when attached).
    Matrix4 Placement();
    // The clip the model plays now, for tests and the animation picker ("" for the rest pose).
    const std::string& playing() const { return playing_; }
    // The pose the clip alone held in the frame last posed, before the look and hand goals bent it (what a
    // report compares the drawn pose with); empty without an animator to set goals.
    const std::vector<Matrix4>& clipPose() const { return clipPose_; }

  private:
    std::string ChooseClip(const Model& m, bool& loop);
    void ApplyGoals(const Model& m);

    // Life of the renderer: what is loaded and playing.
    const Model* resolved_ = nullptr;
    bool triedLoad_ = false;
    std::string playing_;
    double clipStart_ = 0;
    // One frame: pose and motion estimate, recomputed when the world's frame changes.
    int64_t posedFrame_ = -1;
    std::vector<Matrix4> pose_;
    std::vector<Matrix4> clipPose_;
    Vector3 lastRootPosition_;
    double lastRootTime_ = -1;
    float speed_ = 0;
};

}  // namespace orva::engine
