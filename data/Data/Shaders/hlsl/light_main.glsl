#version 450
// The directional, camera and ambient light over the G-buffer, into the light accumulation (and
// the sun's shadow share into the shadow accumulation): diffuse/glow (slot 0), normals (slot 1),
// reflect/gloss/material (slot 2), depth (slot 3), the light colour map (slot 4) and the shadow
// cascades (slot 5); the ambient lights of the light manager's buffer (slot 8).
#include "post_common.glsl"
#include "lighting_common.glsl"
#include "light_buffer.glsl"
#ifdef PIXEL_SHADER
layout(binding = 4) uniform sampler2D lightColourMap;
#pragma sampler lightColourMap 6
layout(binding = 5) uniform sampler2DArrayShadow cascadeMap;
#pragma sampler cascadeMap 12
layout(location = 1) out vec4 outShadow;

void mainPS() {
  vec4 material = texture(source2, vUv);
  vec3 normal = decodeNormal(texture(source1, vUv).xy);
  float depth = texture(source3, vUv).r;
  vec3 position = viewPositionAt(vUv, depth);
  vec3 light = vec3(0.0);
  float shadow = 1.0;
#ifdef PS_DIRECTIONAL_LIGHT
  vec3 toSun = -normalize(perFrame.lightDirectionView.xyz);
  float facing = max(dot(normal, toSun), 0.0);
#ifndef PS_SHADOW_QUALITY_OFF
  shadow = shadowFactor(cascadeMap, position);
#endif
  vec3 sun = perFrame.sunColour.rgb * texture(lightColourMap, vec2(clamp(perFrame.timeParams.y, 0.0, 1.0), 0.5)).rgb;
  light += sun * 2.2 * facing * shadow;
  // Sky light from above, and a little from the ground.
  float up = dot(normal, normalize(mat3(camera.view) * vec3(0.0, 0.0, 1.0)));
  light += perFrame.sunColour.w * mix(vec3(0.22, 0.22, 0.2), vec3(0.3, 0.36, 0.45), up * 0.5 + 0.5);
#endif
#ifdef PS_CAMERA_LIGHT
  float range = max(camera.nearFarSums.y / max(perFrame.cameraLight.w, 1e-4), 1e-3);
  float fade = clamp(1.0 - length(position) / range, 0.0, 1.0);
  light += perFrame.cameraLight.rgb * perFrame.godrays.w * fade * max(dot(normal, normalize(-position)), 0.0);
#endif
#ifdef PS_AMBIENT_LIGHT
  light += ambientLightAt((camera.inverseView * vec4(position, 1.0)).xyz);
#endif
  light += vec3(0.06);
#if defined(PS_SHADER_QUALITY_HIGH)
  light *= 1.0 + 0.1 * material.g;
#endif
  // Unlit surfaces (kind 1) take no light: the composition shows their albedo.
  if (material.b > 0.5) light = vec3(1.0);
  outColour = vec4(light, 1.0);
  outShadow = vec4(shadow);
}
#endif
