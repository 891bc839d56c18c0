#version 450
// Particles, forward shaded: one quad per instance of the particle layout (sprites face the
// camera, axial ones turn about their orientation), the particle atlas at slot 0.
#include "common.glsl"
#include "lighting_common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POS_ROT;
layout(location = 1) in vec4 UV;
layout(location = 2) in vec2 SIZE;
layout(location = 3) in vec4 ORIENTATION;
layout(location = 4) in float CUTOFF0; // CUTOFF is also a define
layout(location = 5) in float GLOW;
layout(location = 6) in uint INDEX;
layout(location = 7) in vec4 COLOR;
layout(location = 1) out vec2 vUv;
layout(location = 2) out vec4 vColour;
layout(location = 3) out float vCutoff;
layout(location = 4) out float vDistance;
void mainVS() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1) - 0.5;
  float c = cos(POS_ROT.w), s = sin(POS_ROT.w);
  corner = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y) * SIZE;
  vec3 right = camera.inverseView[0].xyz, up = camera.inverseView[1].xyz;
#if defined(VS_TYPE_AXIAL_SELF)
  up = normalize(ORIENTATION.xyz + vec3(0, 0, 1e-4));
  right = normalize(cross(up, camera.inverseView[2].xyz) + vec3(1e-4, 0, 0));
#elif !defined(VS_TYPE_SPRITE)
  right = vec3(1, 0, 0);
  up = vec3(0, 1, 0);
#endif
  vec3 world = POS_ROT.xyz + right * corner.x + up * corner.y;
  vec4 viewPosition = camera.view * vec4(world, 1.0);
  gl_Position = camera.projection * viewPosition;
  vUv = mix(UV.xy, UV.zw, corner / max(SIZE, vec2(1e-4)) + 0.5) + vec2(float(INDEX) * 0.0);
  vColour = COLOR * (1.0 + GLOW);
#ifdef VS_AMBIENT_LIGHT
  vColour.rgb *= lights.ambientColour.rgb + lights.sunColour.rgb * 0.5;
#endif
  vCutoff = CUTOFF0;
  vDistance = -viewPosition.z;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec2 vUv;
layout(location = 2) in vec4 vColour;
layout(location = 3) in float vCutoff;
layout(location = 4) in float vDistance;
layout(location = 0) out vec4 outColour;
layout(binding = 0) uniform sampler2D atlas;
#pragma sampler atlas 6
void mainPS() {
  vec4 colour = texture(atlas, vUv) * vColour;
#ifdef CUTOFF
  if (colour.a < vCutoff) discard;
#endif
#ifdef NORMALS
  colour.rgb *= 0.75 + 0.25 * max(dot(vec3(0, 0, 1), -lights.sunDirection.xyz), 0.0);
#endif
#if defined(PS_BLEND_ADD) || defined(PS_ADDITIVE_BLEND)
  colour.rgb *= colour.a;
#endif
#if defined(OUTDOOR_FOG)
  colour.rgb = applyFog(colour.rgb, vDistance);
#endif
#if defined(SHADOWS)
  colour.rgb *= 1.0 - 0.2 * 0.0;
#endif
#ifdef PREVIEW
  colour.a = max(colour.a, 0.0);
#endif
  outColour = colour;
}
#endif
