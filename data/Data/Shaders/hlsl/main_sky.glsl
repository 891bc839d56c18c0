#version 450
// The sky dome (mesh layout of positions and first texture coordinates): its colour map (slot 0),
// a ramp by the time of day, and a detail texture (slot 1).
#include "common.glsl"
#include "lighting_common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 1) out vec2 vUv0;
layout(location = 2) out float vHeight;
void mainVS() {
  vec4 position = camera.projection * vec4(mat3(camera.view) * POSITION, 1.0);
  gl_Position = position.xyww * vec4(1, 1, 0, 1); // on the far plane (depth 0)
  vUv0 = TEXCOORD0;
  vHeight = normalize(POSITION).z;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec2 vUv0;
layout(location = 2) in float vHeight;
layout(location = 0) out vec4 outColour;
layout(binding = 0) uniform sampler2D colourMap;
#pragma sampler colourMap 6
layout(binding = 1) uniform sampler2D detail;
#pragma sampler detail 4
void mainPS() {
  // The colour ramp's sky of the time of day, paler towards the horizon, with a little detail.
  vec3 zenith = texture(colourMap, vec2(clamp(perFrame.timeParams.y, 0.0, 1.0), 0.5)).rgb;
  vec3 horizon = mix(zenith, vec3(1.0), 0.35);
  vec3 sky = mix(horizon, zenith, sqrt(clamp(vHeight, 0.0, 1.0)));
  outColour = vec4(sky * (0.92 + 0.08 * texture(detail, vUv0).r), 1.0);
}
#endif
