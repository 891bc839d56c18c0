// The light-volume pass shared by point and spot lights: reads the G-buffer at slots 0..3 and,
// for shadowed spot lights, the spot shadow map at slot 4. Included after the #version line.
#include "common.glsl"
#include "lighting_common.glsl"

layout(binding = 6, std140) uniform LocalLightBuffer {
  mat4 volume;
  vec4 positionRange;
  vec4 colour;
  vec4 directionCone;
} localLight;

#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) out vec4 vScreen;
void mainVS() {
  gl_Position = camera.viewProjection * (localLight.volume * vec4(POSITION, 1.0));
  vScreen = gl_Position;
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec4 vScreen;
layout(location = 0) out vec4 outColour;
layout(binding = 1) uniform sampler2D normals;
#pragma sampler normals 1
layout(binding = 3) uniform sampler2D depth;
#pragma sampler depth 1
layout(binding = 4) uniform sampler2DShadow spotShadows;
#pragma sampler spotShadows 12
void mainPS() {
  vec2 uv = vScreen.xy / vScreen.w * 0.5 + 0.5;
  vec3 normal = texture(normals, uv).xyz * 2.0 - 1.0;
  float attenuation = clamp(1.0 - texture(depth, uv).r * localLight.positionRange.w, 0.0, 1.0);
  vec3 light = localLight.colour.rgb * attenuation * max(normal.z, 0.0);
#if defined(SHADOWS)
  light *= shadowFactor(spotShadows, vec4(uv, texture(depth, uv).r, 1.0));
#endif
#ifdef ADDITIVE
  light *= 2.0;
#endif
  outColour = vec4(light, 1.0);
}
#endif
