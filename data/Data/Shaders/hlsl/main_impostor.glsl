#version 450
// Impostors: one camera-facing quad per instance (triangle strip of 4), the impostor atlases at
// slots 0 and 1 and the impostor constants at vertex slot 6.
#include "common.glsl"
layout(binding = 6, std140) uniform ImpostorBuffer {
  vec4 atlasParams;
  vec4 lodParams;
} impostors;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 DATA;
layout(location = 1) in vec2 LTW0;
layout(location = 2) in vec4 LTW1;
layout(location = 3) in vec4 LTW2;
layout(location = 4) in vec2 POS;
layout(location = 5) in vec3 VIEW_DIR;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec3 vNormal;
void mainVS() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec3 right = camera.inverseView[0].xyz, up = vec3(0, 0, 1);
  vec3 world = vec3(POS, LTW1.z) + (right * (corner.x - 0.5) + up * corner.y) * DATA.x;
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vUv = (corner + vec2(DATA.y, 0.0)) * impostors.atlasParams.xy;
  vNormal = normalize(-VIEW_DIR + LTW2.xyz * 0.0 + vec3(LTW0, 0.0) * 0.0);
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec3 vNormal;
layout(location = 0) out vec4 outColour;
#ifdef GBUFFER
layout(location = 1) out vec4 outNormal;
#endif
layout(binding = 0) uniform sampler2D impostorColour;
#pragma sampler impostorColour 6
layout(binding = 1) uniform sampler2D impostorNormal;
#pragma sampler impostorNormal 6
void mainPS() {
  vec4 colour = texture(impostorColour, vUv);
  if (colour.a < 0.5) discard;
  outColour = colour;
#ifdef GBUFFER
  outNormal = texture(impostorNormal, vUv);
#endif
}
#endif
