#version 450
// Blocks as the block cell mesher writes them: positions in block units (0.25 m) in their body's
// grid with the body's transform index (low 10 bits) in w, and a word of colour (red in bits
// 8-15, green 16-23, blue 24-31: the cell's colour bytes), face (bits 5-7: -x, +x, -y, +y, -z,
// +z) and texture layer (bits 0-4). Textures are arrays of the block's tiling (slots 0-2: diffuse,
// asg, normal), repeating every tiling factor of blocks.
#include "shape_common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in ivec4 POSITION;
layout(location = 1) in uint COLORNORMALTILING;
// The depth pass of opaque blocks has no pixel stage: it needs the position alone, and a separable
// program keeps every output it declares, so the others are left out there.
#if defined(PS_PERM_DEPTH) && !defined(BLOCK_ALPHA) && !defined(PS_ALPHA_CUTOFF)
#define BLOCK_POSITION_ONLY
#endif
#ifndef BLOCK_POSITION_ONLY
layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec3 vUv; // u, v, layer
layout(location = 3) out vec3 vNormal;
layout(location = 4) out vec3 vColour;
#endif

void mainVS() {
  mat4 world = transformPage.transforms[uint(POSITION.w) & 1023u];
  vec3 grid = vec3(POSITION.xyz);
  vec4 worldPosition = world * vec4(grid * 0.25, 1.0);
#ifdef BLOCK_POSITION_ONLY
  gl_Position = camera.projection * (camera.view * worldPosition);
#else
  const vec3 normals[6] = vec3[6](vec3(-1, 0, 0), vec3(1, 0, 0), vec3(0, -1, 0), vec3(0, 1, 0), vec3(0, 0, -1),
                                  vec3(0, 0, 1));
  uint word = COLORNORMALTILING;
  uint face = min((word >> 5) & 7u, 5u);
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  // The face's two axes, in block units, once per tiling factor.
  vec2 uv = face < 2u ? grid.yz : face < 4u ? grid.xz : grid.xy;
  vUv = vec3(uv * tilingBuffer.tiling.x, float(word & 31u));
  vNormal = mat3(world) * normals[face];
  vColour = vec3(float((word >> 8) & 255u), float((word >> 16) & 255u), float((word >> 24) & 255u)) / 255.0;
#endif
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec3 vUv;
layout(location = 3) in vec3 vNormal;
layout(location = 4) in vec3 vColour;
layout(binding = 0) uniform sampler2DArray diffuseArray;
#pragma sampler diffuseArray 3
layout(binding = 1) uniform sampler2DArray asgArray;
#pragma sampler asgArray 3

void mainPS() {
  vec4 diffuse = texture(diffuseArray, vUv);
  vec4 asg = texture(asgArray, vUv);
#ifdef BLOCK_ALPHA
  if (diffuse.a < 0.5) discard;
#endif
  writeSurface(diffuse.rgb * vColour, diffuse.a, vNormal, asg.r, asg.g, length(vViewPosition), 0.0);
}

// The entry a material list names when it names none.
void commonPS() { mainPS(); }
#endif
