#version 450
// Composes the lit frame: albedo (slot 0), light accumulation (1), depth (2), occlusion (3), with
// fog, reflections and the optional shadow and global illumination terms.
#include "post_common.glsl"
#include "lighting_common.glsl"
#ifdef PIXEL_SHADER
layout(binding = 4) uniform samplerCube environment;
#pragma sampler environment 6
void mainPS() {
  vec4 albedo = texture(source0, vUv);
  vec3 light = texture(source1, vUv).rgb;
  float depth = texture(source2, vUv).r;
  vec3 colour = albedo.rgb * light;
#ifdef PS_AMBIENT_OCCLUSION
  colour *= texture(source3, vUv).r;
#endif
#ifdef PS_ADDITIONAL_SHADOWS
  colour *= mix(1.0, 0.8, dynamicRendering.effectParams.x);
#endif
#if !defined(PS_REFLECTION_OFF)
  colour += texture(environment, vec3(vUv * 2.0 - 1.0, 1.0)).rgb * reflection.reflectionParams.x * albedo.a;
#endif
#ifdef PS_GLOBAL_ILLUMINATION
  colour += albedo.rgb * lights.ambientColour.rgb * 0.25;
#endif
#ifndef NO_FOG
  float distance = camera.nearFarSums.x / max(depth, 1e-6);
  colour = applyFog(colour, distance);
#endif
  outColour = vec4(colour, 1.0);
}
#endif
