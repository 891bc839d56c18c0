#version 450
// Distant ground clutter: one upright quad per instance (a triangle strip of 4) turned towards the
// camera about the vertical, showing its kind's small picture. The instance record is the clutter
// mesh's (world x and y, ground normal and height, a word of ground colour over an 8-bit index),
// but here its low byte is the kind's place in the impostor tables. Those tables: at vertex slot 6
// per impostor kind the scale variance, the half width and the half height in metres, and at pixel
// slot 0 the pictures, one layer each.
#include "common.glsl"
layout(binding = 6, std140) uniform ClutterImpostorBuffer {
  vec4 kinds[256];
} clutter;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 WORLD_POSITION_XY;
layout(location = 1) in vec4 WORLD_NORMAL_POSITION_Z;
layout(location = 2) in uint COLOR_INDEX;
layout(location = 1) out vec3 vUv;
layout(location = 2) out vec3 vNormal;
layout(location = 3) out vec3 vColour;
// The mesh program's per-instance hash, so that a tuft keeps its size when it becomes its picture.
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
void mainVS() {
  uint index = COLOR_INDEX & 255u;
  vec4 info = clutter.kinds[index];
  float r = hash(WORLD_POSITION_XY);
  float scale = 1.0 + info.x * (r * 2.0 - 1.0);
  vec2 halfSize = info.yz * scale;
  vec3 ground = vec3(WORLD_POSITION_XY, WORLD_NORMAL_POSITION_Z.w);
  vec3 toEye = camera.inverseView[3].xyz - ground;
  vec2 flatDir = toEye.xy;
  float len = length(flatDir);
  // Seen from straight above, the quad keeps the camera's own right.
  vec3 side = len > 1e-4 ? vec3(-flatDir.y, flatDir.x, 0.0) / len : camera.inverseView[0].xyz;
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec3 world = ground + side * ((corner.x * 2.0 - 1.0) * halfSize.x) + vec3(0.0, 0.0, corner.y * 2.0 * halfSize.y);
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vUv = vec3(corner, float(index));
  // Lit as its ground is, as the near tufts of ground-shaded kinds are.
  vNormal = mat3(camera.view) * normalize(WORLD_NORMAL_POSITION_Z.xyz + vec3(0.0, 0.0, 1e-4));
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
layout(location = 0) out vec4 outColour;
#ifdef GBUFFER
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
#endif
layout(binding = 0) uniform sampler2DArray clutterImpostors;
#pragma sampler clutterImpostors 3
void mainPS() {
  vec4 colour = texture(clutterImpostors, vUv);
  if (colour.a < 0.5) discard;
  // The picture's alpha only cuts the outline; the G-buffer's alpha is the glow, none here.
  outColour = vec4(colour.rgb * vColour, 0.0);
#ifdef GBUFFER
  outNormal = vec4(encodeNormal(normalize(vNormal)), 0.0, 1.0);
  outMaterial = vec4(0.0, 0.15, 0.0, 1.0);
#endif
}
#endif
