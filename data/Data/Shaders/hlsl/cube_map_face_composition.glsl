#version 450
// Lights one reflection probe face: albedo (slot 0), normals (slot 1), with the chosen lights.
#include "post_common.glsl"
#include "lighting_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec3 albedo = texture(source0, vUv).rgb;
  vec3 normal = texture(source1, vUv).xyz * 2.0 - 1.0;
  vec3 light = vec3(0.0);
#ifdef PS_DIRECTIONAL_LIGHT
  light += lights.sunColour.rgb * max(dot(normal, -lights.sunDirection.xyz), 0.0);
#endif
#ifdef PS_AMBIENT_LIGHT
  light += lights.ambientColour.rgb;
#endif
#ifdef PS_DYNAMIC_LIGHT
  light += texture(source2, vUv).rgb;
#endif
  outColour = vec4(albedo * light, 1.0);
}
#endif
