#version 450
// The lit frame: albedo and glow (slot 0), normals (1), reflect/gloss/material (2), depth (3) and
// the light accumulation (4), with the fog of the define (fog map or under-water colour at 5), the
// reflection cube map (6: the sky's, or with the probe defines the probes' cube-map array), the
// ambient occlusion (7) and the shadow accumulation (8).
#include "post_common.glsl"
#include "lighting_common.glsl"
#ifdef PIXEL_SHADER
layout(binding = 4) uniform sampler2D lightAccumulation;
#pragma sampler lightAccumulation 6
layout(binding = 5) uniform sampler2D fogMap;
#pragma sampler fogMap 6
#if defined(PS_REFLECTION_SINGLE) || defined(PS_REFLECTION_MULTI)
layout(binding = 6) uniform samplerCubeArray environment;
#else
layout(binding = 6) uniform samplerCube environment;
#endif
#pragma sampler environment 6
layout(binding = 7) uniform sampler2D occlusion;
#pragma sampler occlusion 6
layout(binding = 8) uniform sampler2D shadowAccumulation;
#pragma sampler shadowAccumulation 6

void mainPS() {
  vec4 albedo = texture(source0, vUv);
  vec4 material = texture(source2, vUv);
  vec3 normal = decodeNormal(texture(source1, vUv).xy);
  float depth = texture(source3, vUv).r;
  vec3 position = viewPositionAt(vUv, depth);
  vec3 light = texture(lightAccumulation, vUv).rgb;
#ifdef PS_AMBIENT_OCCLUSION
  light *= mix(1.0, texture(occlusion, vUv).r, 0.8);
#endif
  vec3 colour = albedo.rgb * light;
#if !defined(PS_REFLECTION_OFF)
  vec3 reflected = reflect(normalize(position), normal);
  vec3 worldReflected = mat3(camera.inverseView) * reflected;
  float reflectivity = material.r * clamp(perFrame.reflectionLevel.z, 0.0, 2.0) * 0.5;
  float lod = (1.0 - material.g) * 6.0;
#if defined(PS_REFLECTION_SINGLE) || defined(PS_REFLECTION_MULTI)
  // The probes hold the light of what they saw.
  vec3 world = (camera.inverseView * vec4(position, 1.0)).xyz;
  colour = mix(colour, probeReflection(environment, world, normalize(worldReflected), lod), reflectivity);
#else
  colour = mix(colour, textureLod(environment, worldReflected, lod).rgb * light, reflectivity);
#endif
#endif
#ifdef PS_GLOBAL_ILLUMINATION
  colour += albedo.rgb * perFrame.ambient.rgb * perFrame.timeParams.z * 0.25;
#endif
  // Glow shows its albedo whatever the light.
  colour = mix(colour, albedo.rgb, albedo.a);
#ifndef NO_FOG
  float distance = length(position);
#if defined(PS_OUTDOOR_FOG)
  vec3 fog = texture(fogMap, vec2(clamp(perFrame.timeParams.y, 0.0, 1.0), 0.5)).rgb;
  colour = mix(colour, fog, fogAmount(distance, 0.0));
#elif defined(PS_UNDER_WATER_FOG)
  vec3 fog = texture(fogMap, vec2(0.5, 0.5)).rgb;
  colour = mix(colour, fog, fogAmount(distance, 0.0));
#else
  colour = applyFog(colour, distance);
#endif
#endif
  outColour = vec4(colour, 1.0);
}
#endif
