#version 450
// The directional, camera and ambient light over the G-buffer: normals (slot 1), material
// (slot 2), depth (slot 3) and the sun's shadow cascades (slot 4).
#include "post_common.glsl"
#include "lighting_common.glsl"
#ifdef PIXEL_SHADER
layout(binding = 4) uniform sampler2DShadow cascadeMap;
#pragma sampler cascadeMap 12
void mainPS() {
  vec3 normal = texture(source1, vUv).xyz * 2.0 - 1.0;
  vec3 light = vec3(0.0);
#ifdef PS_DIRECTIONAL_LIGHT
  float facing = max(dot(normal, -lights.sunDirection.xyz), 0.0);
  vec4 position = shadows.cascades[0] * vec4(vUv, texture(source3, vUv).r, 1.0);
  light += lights.sunColour.rgb * facing * shadowFactor(cascadeMap, position);
#endif
#ifdef PS_CAMERA_LIGHT
  light += vec3(0.1) * max(normal.z, 0.0);
#endif
#ifdef PS_AMBIENT_LIGHT
  light += lights.ambientColour.rgb;
#endif
#if defined(PS_SHADER_QUALITY_HIGH)
  light *= 1.0 + 0.1 * texture(source2, vUv).g;
#endif
  outColour = vec4(light, 1.0);
}
#endif
