#version 450
// Billboard particles, forward shaded: one four-vertex strip per instance of the particle record
// (position and angle, atlas tile, size, orientation, cutoff, glow, technique index, colour),
// expanded here into a quad by the technique's billboard type and origin. The technique records
// (32 bytes each) are the constant buffer at slot 0; the particle atlas (a texture array, the page
// in the record's flags) at pixel slot 0. The output is premultiplied for the blend of render
// states 19 and 32 (one, inverse source alpha); the subtract list's blend takes the destination
// times one minus it, the multiply list's the destination times one plus it. In the world, soft
// particles fade against the scene's depth, shadowed ones darken in the sun's cascades and the
// ambient lights tint them ("VS_AMBIENT_LIGHT").
#include "common.glsl"
#include "lighting_common.glsl"

struct TechniqueData {
  uint flags; // 0-15 atlas page, 16-19 origin, 20 alpha_blend, 21 blend_add, 22 shadows, 23 normal,
              // 24 world, 25 axial_self, 26 sprite, 27-28 the other blends (0 additive, 1 opaque,
              // 2 subtract, 3 multiply)
  float depth;
  float cutoffLength;
  float cutoffFade;
  float softParticleBias;
  float normalRange;
  float glowStrength;
  uint zero;
};
layout(binding = 0, std140) uniform CB_TECHNIQUEDATA {
  TechniqueData techniques[2048];
};

#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POS_ROT;
layout(location = 1) in vec4 UV;
layout(location = 2) in vec2 SIZE;
layout(location = 3) in vec4 ORIENTATION;
layout(location = 4) in float CUTOFF0; // CUTOFF is also a define
layout(location = 5) in float GLOW;
layout(location = 6) in uint INDEX;
layout(location = 7) in vec4 COLOR;
layout(location = 1) out vec3 vUv; // atlas u, v and page
layout(location = 2) out vec4 vColour;
layout(location = 3) out float vCutoff;
layout(location = 4) out float vDistance;
layout(location = 5) flat out uint vFlags;
layout(location = 6) out float vGlow;
layout(location = 7) out vec2 vCutoffShape; // length, fade
layout(location = 8) out vec3 vViewPosition;
layout(location = 9) out float vSoftBias;

vec2 originOffset(uint origin) {
  // center, bottom_center, bottom_left, bottom_right, top_center, top_left, top_right, left_center,
  // right_center: where the particle's position sits on its quad.
  const vec2 offsets[9] = vec2[9](vec2(0.0, 0.0), vec2(0.0, 0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5),
                                  vec2(0.0, -0.5), vec2(0.5, -0.5), vec2(-0.5, -0.5), vec2(0.5, 0.0),
                                  vec2(-0.5, 0.0));
  return offsets[min(origin, 8u)];
}

vec3 rotateByQuaternion(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }

void mainVS() {
  TechniqueData technique = techniques[min(INDEX, 2047u)];
  uint flags = technique.flags;
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)); // 0..1 across the quad
  vec2 local = corner - 0.5 + originOffset((flags >> 16) & 0xFu);
  float c = cos(POS_ROT.w), s = sin(POS_ROT.w);
  local = vec2(c * local.x - s * local.y, s * local.x + c * local.y) * SIZE;
  vec3 right = camera.inverseView[0].xyz, up = camera.inverseView[1].xyz;
  vec3 world = POS_ROT.xyz;
#if defined(VS_TYPE_AXIAL_SELF)
  if ((flags & (1u << 25)) != 0u) {
    // Stretched along its direction, turned about it towards the camera.
    up = ORIENTATION.xyz / max(length(ORIENTATION.xyz), 1e-4);
    vec3 toCamera = camera.inverseView[3].xyz - world;
    vec3 side = cross(up, toCamera);
    right = length(side) > 1e-5 ? normalize(side) : camera.inverseView[0].xyz;
  }
#endif
#if defined(VS_TYPE_SPRITE)
  if ((flags & (1u << 26)) != 0u) {
    // A quad in the world, turned by its rotation.
    right = rotateByQuaternion(ORIENTATION, vec3(1.0, 0.0, 0.0));
    up = rotateByQuaternion(ORIENTATION, vec3(0.0, 1.0, 0.0));
  }
#endif
  world += right * local.x + up * local.y;
  vec4 viewPosition = camera.view * vec4(world, 1.0);
  viewPosition.z += technique.depth;
  gl_Position = camera.projection * viewPosition;
  vUv = vec3(UV.xy + vec2(corner.x, 1.0 - corner.y) * UV.zw, float(flags & 0xFFFFu));
  vColour = COLOR.wzyx; // packed R << 24 | G << 16 | B << 8 | A
#ifdef VS_AMBIENT_LIGHT
  vColour.rgb *= clamp(lights.ambientColour.rgb + lights.sunColour.rgb * 0.5, 0.0, 1.0);
#endif
  vCutoff = CUTOFF0;
  vDistance = -viewPosition.z;
  vFlags = flags;
  vGlow = GLOW * technique.glowStrength;
  vCutoffShape = vec2(technique.cutoffLength, technique.cutoffFade);
  vViewPosition = viewPosition.xyz;
  vSoftBias = technique.softParticleBias;
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vUv;
layout(location = 2) in vec4 vColour;
layout(location = 3) in float vCutoff;
layout(location = 4) in float vDistance;
layout(location = 5) flat in uint vFlags;
layout(location = 6) in float vGlow;
layout(location = 7) in vec2 vCutoffShape;
layout(location = 8) in vec3 vViewPosition;
layout(location = 9) in float vSoftBias;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outDiffuseGlow;
layout(binding = 0) uniform sampler2DArray atlas;
#pragma sampler atlas 6
#if !defined(PREVIEW)
// The sun's cascades (slot 1) and, for soft particles, the scene's depth (slot 2; unbound or far
// where nothing fades).
layout(binding = 1) uniform sampler2DArrayShadow cascadeMap;
#pragma sampler cascadeMap 12
layout(binding = 2) uniform sampler2D sceneDepth;
#pragma sampler sceneDepth 1
#endif

void mainPS() {
  vec4 texel = texture(atlas, vUv);
  vec4 colour = texel * vColour;
#ifdef CUTOFF
  if (vCutoff > 0.0) {
    // The texture's alpha against the cutoff: hard at fade 0, a ramp of the fade's width otherwise.
    float fade = max(vCutoffShape.y, 1e-3);
    colour.a *= clamp((texel.a - vCutoff) / fade, 0.0, 1.0);
    if (colour.a <= 0.0) discard;
  }
#endif
#if !defined(PREVIEW)
  // Soft particles: faded out where they come close to the surface behind them.
  float depth = texelFetch(sceneDepth, ivec2(gl_FragCoord.xy), 0).r;
  if (depth > 0.0 && vSoftBias > 0.0) {
    float behind = -viewPositionAt(gl_FragCoord.xy * target.targetSize.zw, depth).z;
    colour.a *= clamp((behind - vDistance) / vSoftBias, 0.0, 1.0);
  }
#endif
#if defined(SHADOWS) && !defined(PREVIEW)
  // In the sun's shadow a particle keeps only the sky's share of its light.
  colour.rgb *= mix(0.55, 1.0, shadowFactor(cascadeMap, vViewPosition));
#endif
#ifdef NORMALS
  if ((vFlags & (1u << 23)) != 0u)
    colour.rgb *= 0.75 + 0.25 * max(dot(vec3(0.0, 0.0, 1.0), -lights.sunDirection.xyz), 0.0);
#endif
#if defined(OUTDOOR_FOG)
  colour.rgb = applyFog(colour.rgb, vDistance);
#endif
  uint other = (vFlags >> 27) & 3u;
  if ((vFlags & (1u << 20)) != 0u) {
    outColour = vec4(colour.rgb * colour.a, colour.a); // alpha blended
#if defined(PS_BLEND_ADD)
  } else if ((vFlags & (1u << 21)) != 0u) {
    outColour = vec4(colour.rgb * colour.a, colour.a * 0.5); // half blended, half added
#endif
  } else if (other == 1u) {
    if (colour.a < 0.5) discard;
    outColour = vec4(colour.rgb, 1.0); // opaque
  } else if (other >= 2u) {
    // Subtract: destination x (1 - source); multiply: destination x (1 + source).
    outColour = vec4(colour.rgb * colour.a, colour.a);
  } else {
    outColour = vec4(colour.rgb * colour.a, 0.0); // additive
  }
  outDiffuseGlow = vec4(colour.rgb, clamp(vGlow, 0.0, 1.0) * colour.a);
}
#endif
