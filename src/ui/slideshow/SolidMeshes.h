#pragma once

#include <QVector3D>
#include <QtGlobal>

#include <vector>

namespace lumetra {

// The solids a show can turn on, by their display code.
enum class SolidKind { Cube = 1, Sphere = 2, Cone = 3, Cylinder = 4 };

struct SolidVertex {
    float position[3];
    float normal[3];
    float texCoord[2]; // (0, 0) is the picture's top-left corner
};

// A solid of unit size, centred on the origin inside the box from -0.5 to 0.5 on every axis, drawn
// as indexed triangles. Every face carries the whole picture upright when seen from outside.
struct SolidMesh {
    std::vector<SolidVertex> vertices;
    std::vector<quint16> indices;
};

SolidMesh makeSolidMesh(SolidKind kind);

// Where the solid stands and how large it is, in scene units (x right, y up, z towards the viewer).
struct SolidPlacement {
    QVector3D position;
    QVector3D size; // width (x), height (y), depth (z)
};

// The placement of each solid; "Stretch Photo" sets the cube half a unit lower.
SolidPlacement solidPlacement(SolidKind kind, bool stretch);

} // namespace lumetra
