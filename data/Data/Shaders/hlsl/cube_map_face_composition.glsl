#version 450
// Lights one reflection probe face: albedo (slot 0), normals (slot 1), material (slot 2), depth
// (slot 3), the local light accumulation (slot 4) and the light colour map (slot 5).
#include "post_common.glsl"
#include "lighting_common.glsl"
#ifdef PIXEL_SHADER
layout(binding = 4) uniform sampler2D localLight;
#pragma sampler localLight 6
void mainPS() {
  // Texels the probe saw nothing at keep the face's clear colour (the sky is drawn over them).
  if (texture(source3, vUv).r <= 0.0) discard;
  vec4 albedo = texture(source0, vUv);
  vec3 normal = decodeNormal(texture(source1, vUv).xy);
  vec3 light = vec3(0.1);
#ifdef PS_DIRECTIONAL_LIGHT
  light += perFrame.sunColour.rgb * 2.0 * max(dot(normal, -normalize(perFrame.lightDirectionView.xyz)), 0.0);
#endif
#ifdef PS_AMBIENT_LIGHT
  light += perFrame.ambient.rgb * 0.5;
#endif
#ifdef PS_DYNAMIC_LIGHT
  light += texture(localLight, vUv).rgb;
#endif
  outColour = vec4(mix(albedo.rgb * light, albedo.rgb, albedo.a), 1.0);
}
#endif
