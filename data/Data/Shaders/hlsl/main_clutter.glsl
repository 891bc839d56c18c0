#version 450
// Ground clutter meshes instanced over the ground: half-float mesh vertices in cells across and
// 0..1 upwards, per-instance world position, ground normal and height, kind and ground colour;
// the kinds (height, scale variance, flags) at vertex slot 6, their texture array at pixel slot 0.
// Flags: 1 shade with the ground's normal, 2 sway in the wind, 4 skew along the slope, 8 turn onto it.
#include "common.glsl"
layout(binding = 6, std140) uniform ClutterBuffer {
  vec4 kinds[256];
} clutter;
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 2) in vec4 NORMAL;
layout(location = 3) in vec2 WORLD_POSITION_XY;
layout(location = 4) in vec4 WORLD_NORMAL_POSITION_Z;
layout(location = 5) in uint COLOR_INDEX;
layout(location = 1) out vec3 vUv;
layout(location = 2) out vec3 vNormal;
layout(location = 3) out vec3 vColour;
layout(location = 4) flat out uint vGroundShaded;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
void mainVS() {
  uint kind = COLOR_INDEX & 255u;
  vec4 info = clutter.kinds[kind];
  uint flags = floatBitsToUint(info.z);
  float r = hash(WORLD_POSITION_XY);
  float scale = 1.0 + info.y * (r * 2.0 - 1.0);
  float angle = hash(WORLD_POSITION_XY.yx + 7.0) * 6.2831853;
  mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
  vec3 local = vec3(turn * (POSITION.xy * 0.25), POSITION.z * info.x * 0.25) * scale;
  vec3 normal = vec3(turn * NORMAL.xy, NORMAL.z);
  vec3 ground = normalize(WORLD_NORMAL_POSITION_Z.xyz + vec3(0.0, 0.0, 1e-4));
  if ((flags & 8u) != 0u) {
    // Turned so that its up axis is the ground's normal.
    vec3 axis = cross(vec3(0, 0, 1), ground);
    float s = length(axis), c = ground.z;
    if (s > 1e-4) {
      axis /= s;
      local = local * c + cross(axis, local) * s + axis * dot(axis, local) * (1.0 - c);
      normal = normal * c + cross(axis, normal) * s + axis * dot(axis, normal) * (1.0 - c);
    }
  } else if ((flags & 4u) != 0u) {
    local.xy -= ground.xy / max(ground.z, 0.2) * local.z;
  }
  if ((flags & 2u) != 0u) local.xy += vec2(0.08, 0.05) * sin(perFrame.timeParams.x * 1.7 + WORLD_POSITION_XY.x * 0.3) * POSITION.z;
  vec3 world = vec3(WORLD_POSITION_XY, WORLD_NORMAL_POSITION_Z.w) + local;
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vUv = vec3(TEXCOORD0, float(kind));
  vNormal = mat3(camera.view) * normalize((flags & 1u) != 0u ? ground : normal);
  vGroundShaded = flags & 1u;
  vec3 groundColour = vec3(float((COLOR_INDEX >> 24) & 255u), float((COLOR_INDEX >> 16) & 255u),
                           float((COLOR_INDEX >> 8) & 255u)) / 255.0;
  // The ground's colour tints its clutter as it tints the ground's own materials (a ground without
  // colours keeps them as they are), so that a tuft has the colour of the grass it grows from.
  const vec3 tint = dot(groundColour, vec3(1.0)) > 0.0 ? groundColour : vec3(1.0);
  vColour = tint * (0.85 + 0.3 * r);
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vUv;
layout(location = 2) in vec3 vNormal;
layout(location = 3) in vec3 vColour;
layout(location = 4) flat in uint vGroundShaded;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 0) uniform sampler2DArray clutterTexture;
#pragma sampler clutterTexture 3
void mainPS() {
  vec4 colour = texture(clutterTexture, vUv);
  if (colour.a < 0.5) discard;
  outColour = vec4(colour.rgb * vColour, 0.0);
  vec3 n = normalize(vNormal);
  // A face seen from behind is lit from its own side, but one shaded as its ground stays lit as
  // the ground is: turned over, its normal would point into the ground.
  if (!gl_FrontFacing && vGroundShaded == 0u) n = -n;
  outNormal = vec4(encodeNormal(n), 0.0, 1.0);
  outMaterial = vec4(0.0, 0.15, 0.0, 1.0);
}
#endif
