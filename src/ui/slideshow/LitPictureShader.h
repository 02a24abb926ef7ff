#pragma once

namespace lumetra {

// The vertex stage of a picture on a lit solid (the slide show's solids, the web window's cube): the
// picture's coordinates pass through, the normal goes into view space for the fragment stage's light.
inline constexpr const char* kLitPictureVertexShader = R"(
attribute highp vec3 position;
attribute mediump vec3 normal;
attribute mediump vec2 texCoord;
uniform highp mat4 modelViewProjection;
uniform mediump mat3 normalMatrix;
varying mediump vec2 pictureCoord;
varying mediump vec3 viewNormal;
void main() {
    pictureCoord = texCoord;
    viewNormal = normalMatrix * normal;
    gl_Position = modelViewProjection * vec4(position, 1.0);
}
)";

} // namespace lumetra
