#version 450
// Slants: one shared wedge mesh (a unit cube's corners, half size 0.4999) shaped per instance by
// its size (1-4 x 1-8 x 1-8 blocks of 0.25 m), turned by its rotation code and placed in its
// body's space in eighths of a metre, then moved by the body's transform (slot 7). With
// VS_FULL_TRANSFORM the instance carries its whole world transform instead. Vertex codes: ORIENT.x
// the face (0 -z, 1 -y, 2 -x, 3 +x, 4 +y, 5 +z, 6 the slope), ORIENT.y 1 on the block-like faces.
// SLANT_BLOCK_FACES materials draw the block-like faces with the block texture arrays of the
// slant's block type (layer TEXTUREINDEX, repeating every tiling factor of blocks); the others
// draw the slope with the slant's own textures.
#include "shape_common.glsl"

layout(binding = 4, std140) uniform CB_SLANT {
  vec4 slantValue; // x: the slope's gloss
} slant;

#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) in uvec3 ORIENT;
layout(location = 2) in uvec2 INDICES;
layout(location = 3) in vec2 TEXCOORD;
#ifdef VS_FULL_TRANSFORM
layout(location = 4) in vec4 LTW0;
layout(location = 5) in vec4 LTW1;
layout(location = 6) in vec4 LTW2;
layout(location = 7) in uint COLOR;
layout(location = 8) in uint SIZE;
layout(location = 9) in uint TEXTUREINDEX;
#else
layout(location = 4) in int POSX;
layout(location = 5) in int POSY;
layout(location = 6) in int POSZ;
layout(location = 7) in uint TRANSFORMINDEX;
layout(location = 8) in uint COLOR;
layout(location = 9) in uint SIZE;
layout(location = 10) in uint TEXTUREINDEX;
layout(location = 11) in uint ROTATION;
#endif
layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec3 vUv; // u, v, layer
layout(location = 3) out vec3 vNormal;
layout(location = 4) out vec3 vColour;

void mainVS() {
  uint code = SIZE & 255u;
  vec3 size = vec3(float((code & 3u) + 1u), float(((code >> 2) & 7u) + 1u), float(((code >> 5) & 7u) + 1u));
  vec3 local = POSITION * size * 0.25;
  uint face = min(ORIENT.x, 6u);
  vec3 localNormal = face == 6u ? normalize(vec3(0.0, -size.z, size.y)) : directionOfCode(face);
#ifdef VS_FULL_TRANSFORM
  mat4 world = transpose(mat4(LTW0, LTW1, LTW2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec3 body = local;
  vec3 bodyNormal = localNormal;
#else
  mat3 turn = rotationOfCode(ROTATION);
  vec3 body = turn * local + vec3(float(POSX), float(POSY), float(POSZ)) / 8.0;
  vec3 bodyNormal = turn * localNormal;
  mat4 world = transformPage.transforms[TRANSFORMINDEX & 1023u];
#endif
  vec4 worldPosition = world * vec4(body, 1.0);
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  vNormal = mat3(world) * bodyNormal;
  vColour = colourOfWord(COLOR);
#ifdef SLANT_BLOCK_FACES
  // The face's two axes of the body's block grid, once per tiling factor: as the blocks beside it.
  vec3 grid = body * 4.0;
  vec3 n = abs(bodyNormal);
  vec2 uv = n.x > 0.5 ? grid.yz : n.y > 0.5 ? grid.xz : grid.xy;
  vUv = vec3(uv * tilingBuffer.tiling.x, float(TEXTUREINDEX & 31u));
#else
  // Across the slope once per block of width, along it once per block of its longer side.
  vUv = vec3(TEXCOORD * vec2(size.x, max(size.y, size.z)), 0.0);
#endif
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec3 vUv;
layout(location = 3) in vec3 vNormal;
layout(location = 4) in vec3 vColour;
#ifdef SLANT_BLOCK_FACES
layout(binding = 0) uniform sampler2DArray diffuseArray;
#pragma sampler diffuseArray 3
layout(binding = 1) uniform sampler2DArray asgArray;
#pragma sampler asgArray 3
#else
layout(binding = 0) uniform sampler2D diffuseMap;
#pragma sampler diffuseMap 3
layout(binding = 1) uniform sampler2D asgMap;
#pragma sampler asgMap 3
#endif

void mainPS() {
#ifdef SLANT_BLOCK_FACES
  vec4 diffuse = texture(diffuseArray, vUv);
  vec4 asg = texture(asgArray, vUv);
  float gloss = asg.g;
#else
  vec4 diffuse = texture(diffuseMap, vUv.xy);
  vec4 asg = texture(asgMap, vUv.xy);
  float gloss = slant.slantValue.x;
#endif
#ifdef BLOCK_ALPHA
  if (diffuse.a < 0.5) discard;
#endif
  writeSurface(diffuse.rgb * vColour, diffuse.a, vNormal, asg.r, gloss, length(vViewPosition), 0.0);
}

void commonPS() { mainPS(); }
#endif
