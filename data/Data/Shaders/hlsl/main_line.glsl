#version 450
// Line batches: one quad per instance between its two points (two triangles, six vertices built
// from the vertex index), as wide as the batch's style says and turned to face the camera. The
// texture runs along the line: u from 0 at the first point to the line's length over its width
// times the style's texture parameter (a negative one scrolls the texture with time), v across.
#define OWN_PIXEL_STAGE
#include "material_common.glsl"
layout(binding = 3, std140) uniform CB_LINE {
  vec4 style; // width, 0.25, texture parameter, 0
} line;
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in vec3 POSITION_A;
layout(location = 1) in vec3 POSITION_B;
layout(location = 2) in vec4 COLOR;

const int kCorners[6] = int[6](0, 1, 2, 2, 1, 3);

void mainVS() {
  int corner = kCorners[gl_VertexID % 6];
  vec3 along = POSITION_B - POSITION_A;
  vec3 eye = camera.inverseView[3].xyz;
  vec3 middle = (POSITION_A + POSITION_B) * 0.5;
  vec3 across = cross(along, eye - middle);
  float fLength = length(across);
  vec3 side = (fLength > 1e-6 ? across / fLength : vec3(0.0, 0.0, 1.0)) * (0.5 * line.style.x);
  vec3 world = ((corner & 1) == 0 ? POSITION_A : POSITION_B) + ((corner & 2) == 0 ? side : -side);
  float u = (corner & 1) == 0 ? 0.0 : length(along) / max(line.style.x, 1e-3);
  float parameter = line.style.z;
  if (parameter < 0.0) u = u * -parameter - perFrame.timeParams.x;
  else u *= parameter;
  // The record's colour is 0xRRGGBBAA: its bytes arrive alpha first.
  writeOutputs(vec4(world, 1.0), normalize(eye - middle), vec2(u, float(corner >> 1)), COLOR.wzyx);
}
#endif
#ifdef PIXEL_SHADER
void mainPS() {
#if defined(PS_PERM_DEPTH)
  outColour = vec4(0.0);
#else
  // Without a texture the record's colour alone (a texture that is not bound reads as nothing).
  vec4 texel = textureSize(diffuseMap, 0).x > 1 ? texture(diffuseMap, vUv0) : vec4(1.0);
  vec4 colour = vColour * texel;
  if (colour.a < 0.02) discard;
  outColour = colour;
#if defined(PS_PERM_FORWARD)
  outGlow = vec4(0.0);
#endif
#endif
}
#endif
