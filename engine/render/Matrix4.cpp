/*
 * Builds and applies 4x4 transforms for column vectors, with the translation in the last column,
 * so in a * b the matrix b acts first. The projections map the visible depth range to -1 to 1
 * along +z. Perspective clears its matrix and fills it; the other builders set only some cells and
 * need a default Matrix4 to be the identity.
 */
#include "engine/render/Matrix4.h"

#include <cmath>

#include "engine/core/Mathf.h"

namespace orva::engine {

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
            r.at(row, col) = s;
        }
    return r;
}

Vector3 Matrix4::MultiplyPoint(Vector3 p, float* wOut) const {
    float v[4];
    for (int row = 0; row < 4; ++row)
        v[row] = at(row, 0) * p.x + at(row, 1) * p.y + at(row, 2) * p.z + at(row, 3);
    if (wOut) *wOut = v[3];
    // A w of zero leaves the point undivided instead of producing infinities. wOut receives the
    // raw w, so a caller can still tell that case, or a point behind a perspective camera, where w
    // is negative.
    const float w = v[3] != 0 ? v[3] : 1;
    return {v[0] / w, v[1] / w, v[2] / w};
}

Matrix4 Matrix4::Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
    Matrix4 r;
    r.m.fill(0);
    r.at(0, 0) = f / (aspect > 0 ? aspect : 1);
    r.at(1, 1) = f;
    // After division by w these two terms send near to -1 and far to 1. With near 1 and far 3 they
    // are 2 and -3: depth 1 gives -1, and depth 3 gives 3 / 3 = 1.
    r.at(2, 2) = (farPlane + nearPlane) / (farPlane - nearPlane);
    r.at(2, 3) = -2 * farPlane * nearPlane / (farPlane - nearPlane);
    r.at(3, 2) = 1;  // w = view depth: the camera looks along +z
    return r;
}

Matrix4 Matrix4::View(Vector3 position, Quaternion rotation) {
    // The rows of the inverse rotation are the camera's axes in world space.
    const Vector3 axes[3] = {rotation * Vector3::right(), rotation * Vector3::up(),
                             rotation * Vector3::forward()};
    Matrix4 r;
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) = axes[row].x;
        r.at(row, 1) = axes[row].y;
        r.at(row, 2) = axes[row].z;
        // Moves the camera's own position to the origin, measured along its axes.
        r.at(row, 3) = -Vector3::Dot(axes[row], position);
    }
    return r;
}

Matrix4 Matrix4::Ortho2D(float width, float height) {
    Matrix4 r;
    // Pixels run from the lower-left corner: at a width of 800, x = 0 gives -1, 400 gives 0 and
    // 800 gives 1. A size of zero or less counts as 1.
    r.at(0, 0) = 2 / (width > 0 ? width : 1);
    r.at(1, 1) = 2 / (height > 0 ? height : 1);
    r.at(0, 3) = -1;
    r.at(1, 3) = -1;
    return r;
}

Matrix4 Matrix4::Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
    Matrix4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = 2 / (farPlane - nearPlane);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return r;
}

Matrix4 Matrix4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    // Each axis is scaled before it is rotated, so the scale follows the object's own axes.
    const Vector3 axes[3] = {q * Vector3{s.x, 0, 0}, q * Vector3{0, s.y, 0}, q * Vector3{0, 0, s.z}};
    Matrix4 r;
    for (int col = 0; col < 3; ++col) {
        r.at(0, col) = axes[col].x;
        r.at(1, col) = axes[col].y;
        r.at(2, col) = axes[col].z;
    }
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Vector3 Matrix4::MultiplyVector(Vector3 v) const {
    // Leaves out the last column, so directions turn and scale but do not move.
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

}  // namespace orva::engine
