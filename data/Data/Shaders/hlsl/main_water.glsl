#version 450
// Liquid surfaces: a mesh placed by the three rows of its world transform (or a part's packed
// placement), tinted by its instance colour (red in bits 24-31). The water pass draws it over a
// copy of the frame without it (slot 5): what lies behind the surface shows through it, absorbed
// by the tint the more the deeper it lies under the surface (the depth copy at slot 7 holds the
// ground behind; from below, by the liquid between the eye and the surface), with the sky's
// reflection (the cube map at slot 6) rising towards grazing angles. The depth permutation only
// marks the depth of the surface.
#include "shape_common.glsl"

#ifdef VERTEX_SHADER
in vec4 POSITION;
in vec2 TEXCOORD0;
in vec4 NORMAL;
#ifdef VS_FULL_TRANSFORM
in vec4 LTW0;
in vec4 LTW1;
in vec4 LTW2;
#else
in ivec4 LTWPACKED;
#endif
in uvec4 INSTANCE_DATA;

layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec3 vNormal;
layout(location = 3) out vec3 vTint;

void mainVS() {
#ifdef VS_FULL_TRANSFORM
  mat4 world = transpose(mat4(LTW0, LTW1, LTW2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec3 body = POSITION.xyz;
  vec3 bodyNormal = NORMAL.xyz;
#else
  mat3 turn = rotationOfCode(uint(LTWPACKED.w) & 65535u);
  vec3 body = turn * POSITION.xyz + vec3(LTWPACKED.xyz) / 8.0;
  vec3 bodyNormal = turn * NORMAL.xyz;
  mat4 world = transformPage.transforms[INSTANCE_DATA.y & 1023u];
#endif
  vec4 viewPosition = camera.view * (world * vec4(body, 1.0));
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  // The surface is stretched, not sheared: the normal keeps its direction under the scale.
  vNormal = normalize(mat3(world) * bodyNormal);
  vTint = colourOfWord(INSTANCE_DATA.x);
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec3 vNormal;
layout(location = 3) in vec3 vTint;

#if defined(PS_PERM_WATER)
layout(binding = 5) uniform sampler2D sceneBehind;
#pragma sampler sceneBehind 6
#if defined(PS_REFLECTION_SINGLE) || defined(PS_REFLECTION_MULTI)
layout(binding = 6) uniform samplerCubeArray environment;
#else
layout(binding = 6) uniform samplerCube environment;
#endif
#pragma sampler environment 6
layout(binding = 7) uniform sampler2D depthBehind;
#pragma sampler depthBehind 6
#endif

void mainPS() {
#if defined(PS_PERM_WATER)
  vec2 uv = gl_FragCoord.xy * target.targetSize.zw;
  vec3 behind = texture(sceneBehind, uv).rgb;
  // How far the ray runs through the liquid: seen from above, from the surface to what lies behind
  // it (the sky is far); seen from below (the face turned down), from the eye to the surface, with
  // air beyond it.
  vec3 normal = normalize(vNormal);
  float surfaceDistance = length(vViewPosition);
  float behindDistance = length(viewPositionAt(uv, texture(depthBehind, uv).r));
  float thickness = normal.z < 0.0 ? surfaceDistance : behindDistance - surfaceDistance;
  if (isnan(thickness) || isinf(thickness)) thickness = 200.0;
  thickness = clamp(thickness, 0.0, 200.0);
  // The light behind is absorbed by what the tint lacks, the faster the darker the liquid (clear
  // water shows the ground a few metres down, oil hides it at once); a thin layer already takes a
  // little.
  vec3 absorption = (vec3(1.0) - vTint) * (0.3 / max(luminance(vTint), 0.1)) + vec3(0.05);
  vec3 transmitted = exp(-(thickness + 0.3) * absorption);
  float sunFacing = max(dot(normal, normalize(-lights.sunDirection.xyz)), 0.0);
  vec3 body = vTint * (lights.ambientColour.rgb + lights.sunColour.rgb * sunFacing);
  vec3 colour = behind * transmitted + body * (vec3(1.0) - transmitted);
  vec3 toSurface = normalize(vViewPosition);
  vec3 viewNormal = normalize(mat3(camera.view) * normal);
  float cosine = clamp(-dot(toSurface, viewNormal), 0.0, 1.0);
  float fresnel = 0.02 + 0.98 * pow(1.0 - cosine, 5.0);
  vec3 reflected = mat3(camera.inverseView) * reflect(toSurface, viewNormal);
#if defined(PS_REFLECTION_SINGLE) || defined(PS_REFLECTION_MULTI)
  vec3 world = (camera.inverseView * vec4(vViewPosition, 1.0)).xyz;
  colour = mix(colour, probeReflection(environment, world, normalize(reflected), 0.0), fresnel * 0.8);
#else
  colour = mix(colour, textureLod(environment, reflected, 0.0).rgb, fresnel * 0.8);
#endif
  outColour = vec4(colour, 1.0);
#else
  // Depth: nothing but the depth the rasteriser gives.
  outColour = vec4(0.0);
#endif
}

void commonPS() { mainPS(); }
#endif
