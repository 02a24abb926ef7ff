/*
 * Computes the vertices and triangle indices of a cube, sphere, cone and cylinder of unit size,
 * and the place and size each takes in the scene. makeSolidMesh picks a builder, which appends one
 * or more surfaces to a single mesh; each surface notes the next free index before it adds its
 * vertices and then joins them into triangles relative to that index. Curved surfaces share
 * around(), so the picture's middle faces the viewer on all of them.
 */
#include "slideshow/SolidMeshes.h"

#include <cmath>
#include <numbers>

namespace lumetra {

namespace {

// Around the Y axis the picture is wrapped once, its middle facing the viewer.
constexpr int kSlices = 64;
// The sphere is the largest mesh: 65 x 33 = 2145 vertices, well within the 65536 that a 16-bit
// index can reach. Finer steps must stay below that limit.
constexpr int kStacks = 32;

// Callers may pass a normal of any length; it is brought to length 1 here.
void addVertex(SolidMesh& mesh, QVector3D p, QVector3D n, float u, float v) {
    n.normalize();
    mesh.vertices.push_back({{p.x(), p.y(), p.z()}, {n.x(), n.y(), n.z()}, {u, v}});
}

// Must be read before a surface adds its first vertex, as that surface's indices count from here.
quint16 nextIndex(const SolidMesh& mesh) {
    return static_cast<quint16>(mesh.vertices.size());
}

// A grid of (columns + 1) x (rows + 1) vertices already added from `first` on, row by row, joined into
// triangles.
void joinGrid(SolidMesh& mesh, quint16 first, int columns, int rows) {
    // A cell has the corners a and b above d and e. With first = 4 and one cell, a = 4, b = 5, d =
    // 6 and e = 7, giving the triangles 4 6 5 and 5 6 7. They run counterclockwise from outside
    // when columns go right and rows go down as seen from there.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto a = static_cast<quint16>(first + r * (columns + 1) + c);
            const auto b = static_cast<quint16>(a + 1);
            const auto d = static_cast<quint16>(a + columns + 1);
            const auto e = static_cast<quint16>(d + 1);
            mesh.indices.insert(mesh.indices.end(), {a, d, b, b, d, e});
        }
    }
}

// Direction in the XZ plane for the horizontal texture coordinate u: u = 0.5 faces +z.
QVector3D around(float u) {
    // u = 0.75 gives a quarter turn, +x, to the viewer's right; u = 0 and u = 1 meet at -z, so the
    // seam lies at the back.
    const double phi = 2 * std::numbers::pi * (u - 0.5);
    return {static_cast<float>(std::sin(phi)), 0, static_cast<float>(std::cos(phi))};
}

// right and down are the face's edges as seen from outside, so their cross product in this order
// points outwards: for the front, (0, -1, 0) x (1, 0, 0) = (0, 0, 1). The corners are not shared
// with neighbouring faces, because each face needs its own normal and texture coordinates.
void addCubeFace(SolidMesh& mesh, QVector3D topLeft, QVector3D right, QVector3D down) {
    const quint16 first = nextIndex(mesh);
    const QVector3D normal = QVector3D::crossProduct(down, right);
    addVertex(mesh, topLeft, normal, 0, 0);
    addVertex(mesh, topLeft + right, normal, 1, 0);
    addVertex(mesh, topLeft + down, normal, 0, 1);
    addVertex(mesh, topLeft + right + down, normal, 1, 1);
    joinGrid(mesh, first, 1, 1);
}

SolidMesh cube() {
    SolidMesh mesh;
    const float h = 0.5f;
    addCubeFace(mesh, {-h, h, h}, {1, 0, 0}, {0, -1, 0});  // front
    addCubeFace(mesh, {h, h, h}, {0, 0, -1}, {0, -1, 0});  // right
    addCubeFace(mesh, {h, h, -h}, {-1, 0, 0}, {0, -1, 0}); // back
    addCubeFace(mesh, {-h, h, -h}, {0, 0, 1}, {0, -1, 0}); // left
    addCubeFace(mesh, {-h, h, -h}, {1, 0, 0}, {0, 0, 1});  // top
    addCubeFace(mesh, {-h, -h, h}, {1, 0, 0}, {0, 0, -1}); // bottom
    return mesh;
}

SolidMesh sphere() {
    SolidMesh mesh;
    const quint16 first = nextIndex(mesh);
    // Rows run from the top pole (v = 0) to the bottom one (v = 1). Both loops include their end
    // value: the last column repeats the first one's position with u = 1 instead of 0, without
    // which the last slice would squeeze the whole picture backwards into itself.
    for (int r = 0; r <= kStacks; ++r) {
        const float v = static_cast<float>(r) / kStacks;
        const double theta = std::numbers::pi * v;
        for (int c = 0; c <= kSlices; ++c) {
            const float u = static_cast<float>(c) / kSlices;
            const QVector3D p = around(u) * static_cast<float>(std::sin(theta)) +
                                QVector3D(0, static_cast<float>(std::cos(theta)), 0);
            // p has length 1, so it serves as the normal, and half of it is the point on a sphere
            // of diameter 1.
            addVertex(mesh, p * 0.5f, p, u, v);
        }
    }
    joinGrid(mesh, first, kSlices, kStacks);
    return mesh;
}

// A flat disc at height y facing up or down, the picture laid on it as seen from that side.
void addDisc(SolidMesh& mesh, float y, bool up) {
    const QVector3D normal(0, up ? 1.0f : -1.0f, 0);
    const quint16 centre = nextIndex(mesh);
    addVertex(mesh, {0, y, 0}, normal, 0.5f, 0.5f);
    const quint16 first = nextIndex(mesh);
    for (int c = 0; c <= kSlices; ++c) {
        const QVector3D d = around(static_cast<float>(c) / kSlices);
        // The rim cuts a circle out of the picture. Seen from above, -z is the picture's top; seen
        // from below, +z is, hence the changed sign.
        addVertex(mesh, d * 0.5f + QVector3D(0, y, 0), normal, 0.5f + d.x() * 0.5f,
                  0.5f + (up ? d.z() : -d.z()) * 0.5f);
    }
    for (int c = 0; c < kSlices; ++c) {
        mesh.indices.insert(mesh.indices.end(),
                            {centre, static_cast<quint16>(first + c), static_cast<quint16>(first + c + 1)});
    }
}

// The curved side from radius topRadius at y = 0.5 to bottomRadius at y = -0.5.
void addSide(SolidMesh& mesh, float topRadius, float bottomRadius) {
    const quint16 first = nextIndex(mesh);
    const float slope = bottomRadius - topRadius; // outward change of radius per unit of height, downwards
    for (int r = 0; r <= 1; ++r) {
        for (int c = 0; c <= kSlices; ++c) {
            const float u = static_cast<float>(c) / kSlices;
            const QVector3D d = around(u);
            const float radius = r == 0 ? topRadius : bottomRadius;
            // For the cone the slope is 0.5 - 0 = 0.5, which tilts the normal upwards; for the
            // cylinder it is 0 and the normal stays level. At the cone's tip the 65 top vertices
            // share one point but keep their own normals and u.
            addVertex(mesh, d * radius + QVector3D(0, r == 0 ? 0.5f : -0.5f, 0), d + QVector3D(0, slope, 0),
                      u, static_cast<float>(r));
        }
    }
    joinGrid(mesh, first, kSlices, 1);
}

SolidMesh cone() {
    SolidMesh mesh;
    addSide(mesh, 0, 0.5f);
    addDisc(mesh, -0.5f, false);
    return mesh;
}

SolidMesh cylinder() {
    SolidMesh mesh;
    addSide(mesh, 0.5f, 0.5f);
    addDisc(mesh, 0.5f, true);
    addDisc(mesh, -0.5f, false);
    return mesh;
}

} // namespace

SolidMesh makeSolidMesh(SolidKind kind) {
    switch (kind) {
    case SolidKind::Cube:
        return cube();
    case SolidKind::Sphere:
        return sphere();
    case SolidKind::Cone:
        return cone();
    case SolidKind::Cylinder:
        return cylinder();
    }
    // Reached only by a value outside the enum.
    return cube();
}

// The size scales the unit mesh before it is moved: the cone, 12.5 high and lowered by 0.6,
// reaches from y = 5.65 down to -6.85.
SolidPlacement solidPlacement(SolidKind kind, bool stretch) {
    switch (kind) {
    case SolidKind::Cube:
        return {{0.75f, stretch ? -0.5f : 0.0f, 0}, {10, 10, 10}};
    case SolidKind::Sphere:
        return {{0.5f, 0.75f, 0}, {14, 14, 14}};
    case SolidKind::Cone:
        return {{0, -0.6f, 0}, {13, 12.5f, 13}};
    case SolidKind::Cylinder:
        return {{0, 0, 0}, {12, 11, 12}};
    }
    return {};
}

} // namespace lumetra
