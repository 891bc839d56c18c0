#version 450
// Distant ground clutter as camera-facing quads (triangle strip of 4 per instance).
#include "common.glsl"
layout(binding = 6, std140) uniform ClutterBuffer {
  vec4 colours[16];
  vec4 windParams;
} clutter;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 WORLD_POSITION_XY;
layout(location = 1) in vec4 WORLD_NORMAL_POSITION_Z;
layout(location = 2) in uint COLOR_INDEX;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec4 vColour;
void mainVS() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec3 world = vec3(WORLD_POSITION_XY, WORLD_NORMAL_POSITION_Z.w) + camera.inverseView[0].xyz * (corner.x - 0.5) +
               vec3(0, 0, corner.y) * 0.5;
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vUv = corner;
  vColour = clutter.colours[COLOR_INDEX & 15u];
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec4 vColour;
layout(location = 0) out vec4 outColour;
layout(binding = 0) uniform sampler2D clutterTexture;
#pragma sampler clutterTexture 3
void mainPS() {
  vec4 colour = texture(clutterTexture, vUv) * vColour;
  if (colour.a < 0.5) discard;
  // The texture's alpha only cuts the outline; the G-buffer's alpha is the glow, none here.
  outColour = vec4(colour.rgb, 0.0);
}
#endif
