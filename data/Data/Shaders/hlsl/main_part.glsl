#version 450
// Parts: mesh vertices (metres, in the part's own space) placed by the part renderer's 24-byte
// instances: position in eighths of a metre and rotation code in the body's space (LTWPACKED),
// then colour (red in bits 24-31), transform index (low 10 bits; the body's matrix in the page at
// slot 7) and first bone, the three pose weights (x 65535) and the uv frame (INSTANCE_DATA).
// Skinned materials take their bones from the frame's bone buffer (slot 4) from the first bone
// on; pose materials add up to three pose streams. With VS_FULL_TRANSFORM (effects, projectiles,
// previews) the instance carries the three rows of its world transform instead of the packed
// placement; VS_TRANSFORM_BUFFER then places those rows in the space of the body at the transform
// index (visualisation instance batches: markers on moving bodies). PS_DIF_ARRAY takes the diffuse
// texture from a texture array at the slice in the top half of the second data word;
// PS_CONNECT_OVERLAY draws the texture times the colour unlit, dropping the clear texels.
// PS_EDITOR_TRANSFORM_TOOL (the editors' gizmo, over the scene) draws the texture times the
// colour unlit and opaque, faces turned from the camera a little darker so that the shape reads.
// PS_BLOCK_ARRAYS draws a lone block: the diffuse and asg texture arrays of its block type at the
// layer CB_TEXTURE_ARRAY_INDICES holds, repeating every tiling factor (CB_TILING) of blocks.
// Glow: the blue channel of the ASG texture masks where a part may glow, the low byte of its
// colour word (the glow its controller shows, 255 unless told otherwise) scales it.
#include "shape_common.glsl"

#ifdef VERTEX_SHADER
in vec4 POSITION;
in vec2 TEXCOORD0;
in vec4 NORMAL;
#ifdef VS_INPUT_UV1
in vec2 TEXCOORD1;
#endif
#ifdef VS_INPUT_TANGENTS
in vec4 TANGENT;
#endif
#ifdef VS_INPUT_COLOR
in vec4 COLOR;
#endif
#ifdef VS_SKEL_ANIM
in uvec4 INDICES;
in vec4 WEIGHTS;
layout(binding = 4, std140) uniform CB_BONES {
  mat4 bones[1024];
} boneBuffer;
#endif
#ifdef VS_POSE_0_ANIM
in vec4 POSITION1;
in vec4 NORMAL1;
#endif
#ifdef VS_POSE_1_ANIM
in vec4 POSITION2;
in vec4 NORMAL2;
#endif
#ifdef VS_POSE_2_ANIM
in vec4 POSITION3;
in vec4 NORMAL3;
#endif
#ifdef VS_FULL_TRANSFORM
in vec4 LTW0;
in vec4 LTW1;
in vec4 LTW2;
#else
in ivec4 LTWPACKED;
#endif
in uvec4 INSTANCE_DATA;

layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec2 vUv0;
layout(location = 3) out vec3 vNormal;
layout(location = 4) out vec3 vColour;
#ifdef PS_DIF_ARRAY
layout(location = 5) flat out uint vSlice;
#endif
layout(location = 6) flat out float vGlow;

void mainVS() {
  vec3 local = POSITION.xyz;
  vec3 normal = NORMAL.xyz;
#ifdef VS_POSE_0_ANIM
  float weight0 = float(INSTANCE_DATA.z & 65535u) / 65535.0;
  local += POSITION1.xyz * weight0;
  normal += NORMAL1.xyz * weight0;
#endif
#ifdef VS_POSE_1_ANIM
  float weight1 = float(INSTANCE_DATA.z >> 16) / 65535.0;
  local += POSITION2.xyz * weight1;
  normal += NORMAL2.xyz * weight1;
#endif
#ifdef VS_POSE_2_ANIM
  float weight2 = float(INSTANCE_DATA.w & 65535u) / 65535.0;
  local += POSITION3.xyz * weight2;
  normal += NORMAL3.xyz * weight2;
#endif
#ifdef VS_SKEL_ANIM
  uint firstBone = INSTANCE_DATA.y >> 16;
  mat4 skin = boneBuffer.bones[min(firstBone + INDICES.x, 1023u)] * WEIGHTS.x +
              boneBuffer.bones[min(firstBone + INDICES.y, 1023u)] * WEIGHTS.y +
              boneBuffer.bones[min(firstBone + INDICES.z, 1023u)] * WEIGHTS.z +
              boneBuffer.bones[min(firstBone + INDICES.w, 1023u)] * WEIGHTS.w;
  local = (skin * vec4(local, 1.0)).xyz;
  normal = mat3(skin) * normal;
#endif
#ifdef VS_FULL_TRANSFORM
  mat4 world = transpose(mat4(LTW0, LTW1, LTW2, vec4(0.0, 0.0, 0.0, 1.0)));
#ifdef VS_TRANSFORM_BUFFER
  world = transformPage.transforms[INSTANCE_DATA.y & 1023u] * world;
#endif
  vec3 body = local;
  vec3 bodyNormal = normal;
#else
  mat3 turn = rotationOfCode(uint(LTWPACKED.w) & 65535u);
  vec3 body = turn * local + vec3(LTWPACKED.xyz) / 8.0;
  vec3 bodyNormal = turn * normal;
  mat4 world = transformPage.transforms[INSTANCE_DATA.y & 1023u];
#endif
  vec4 worldPosition = world * vec4(body, 1.0);
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  vUv0 = TEXCOORD0;
#ifdef PS_BLOCK_ARRAYS
  vUv0 *= tilingBuffer.tiling.x;
#endif
  vNormal = mat3(world) * bodyNormal;
  vColour = colourOfWord(INSTANCE_DATA.x);
  vGlow = glowOfWord(INSTANCE_DATA.x);
#ifdef PS_DIF_ARRAY
  vSlice = INSTANCE_DATA.y >> 16;
#endif
#ifdef VS_INPUT_COLOR
  vColour *= COLOR.rgb;
#endif
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec2 vUv0;
layout(location = 3) in vec3 vNormal;
layout(location = 4) in vec3 vColour;
#if defined(PS_BLOCK_ARRAYS)
layout(binding = 8, std140) uniform CB_TEXTURE_ARRAY_INDICES {
  vec4 layers; // the block type's layer, in every component
} textureArrayIndices;
layout(binding = 0) uniform sampler2DArray diffuseArray;
#pragma sampler diffuseArray 3
layout(binding = 1) uniform sampler2DArray asgArray;
#pragma sampler asgArray 3
#elif defined(PS_DIF_ARRAY)
layout(location = 5) flat in uint vSlice;
layout(binding = 0) uniform sampler2DArray diffuseArray;
#pragma sampler diffuseArray 3
#else
layout(binding = 0) uniform sampler2D diffuseMap;
#pragma sampler diffuseMap 3
#endif
layout(location = 6) flat in float vGlow;
#ifndef PS_BLOCK_ARRAYS
layout(binding = 1) uniform sampler2D asgMap;
#pragma sampler asgMap 3
#endif

void mainPS() {
#if defined(PS_BLOCK_ARRAYS)
  vec4 diffuse = texture(diffuseArray, vec3(vUv0, textureArrayIndices.layers.x));
#elif defined(PS_DIF_ARRAY)
  vec4 diffuse = texture(diffuseArray, vec3(vUv0, float(vSlice)));
#elif defined(PS_DIF_TEX)
  vec4 diffuse = texture(diffuseMap, vUv0);
#else
  vec4 diffuse = vec4(1.0);
#endif
#if defined(PS_BLOCK_ARRAYS)
  vec4 asg = texture(asgArray, vec3(vUv0, textureArrayIndices.layers.x));
#elif defined(PS_ASG_TEX)
  vec4 asg = texture(asgMap, vUv0);
#else
  vec4 asg = vec4(0.1, 0.3, 0.0, 1.0);
#endif
#ifdef PS_ALPHA_CUTOFF
  if (diffuse.a < 0.5) discard;
#endif
#if defined(PS_EDITOR_TRANSFORM_TOOL) && defined(PS_PERM_FORWARD)
  float facing = abs(normalize(mat3(camera.view) * vNormal).z);
  outColour = vec4(diffuse.rgb * vColour * (0.75 + 0.25 * facing), 1.0);
  outDiffuseGlow = vec4(0.0);
  return;
#endif
#if defined(PS_CONNECT_OVERLAY) && defined(PS_PERM_FORWARD)
  if (diffuse.a < 0.02) discard;
  outColour = vec4(diffuse.rgb * vColour, diffuse.a);
  outDiffuseGlow = vec4(0.0);
  return;
#endif
  writeSurface(diffuse.rgb * vColour, diffuse.a, vNormal, asg.r, asg.g, length(vViewPosition), asg.b * vGlow);
}

void commonPS() { mainPS(); }
#endif
