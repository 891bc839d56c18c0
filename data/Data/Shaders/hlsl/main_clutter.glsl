#version 450
// Ground clutter meshes instanced over the ground: half-float mesh vertices, per-instance world
// position, normal and colour index; clutter constants at vertex slot 6, its texture at slot 0.
#include "common.glsl"
layout(binding = 6, std140) uniform ClutterBuffer {
  vec4 colours[16];
  vec4 windParams;
} clutter;
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 2) in vec4 NORMAL;
layout(location = 3) in vec2 WORLD_POSITION_XY;
layout(location = 4) in vec4 WORLD_NORMAL_POSITION_Z;
layout(location = 5) in uint COLOR_INDEX;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec3 vNormal;
layout(location = 3) out vec4 vColour;
void mainVS() {
  vec3 world = vec3(WORLD_POSITION_XY, WORLD_NORMAL_POSITION_Z.w) + POSITION.xyz;
  world.xy += clutter.windParams.xy * sin(perFrame.timeParams.x + world.x) * POSITION.z;
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vUv = TEXCOORD0;
  vNormal = mat3(camera.view) * normalize(NORMAL.xyz + WORLD_NORMAL_POSITION_Z.xyz);
  vColour = clutter.colours[COLOR_INDEX & 15u];
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec3 vNormal;
layout(location = 3) in vec4 vColour;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(binding = 0) uniform sampler2D clutterTexture;
#pragma sampler clutterTexture 3
void mainPS() {
  vec4 colour = texture(clutterTexture, vUv) * vColour;
  if (colour.a < 0.5) discard;
  outColour = colour;
  outNormal = vec4(encodeNormal(normalize(vNormal)), 0.0, 1.0);
}
#endif
