// What the shape programs (blocks, slants, parts) share: the transform page of their bodies
// (slot 7, 1024 matrices, indexed by the low 10 bits of the instance's or vertex's transform
// index), the tiling constants of block textures, the visualisation colour (slot 6), the
// direction codes of packed rotations and the outputs of each pass.
#include "common.glsl"
#include "lighting_common.glsl"

layout(binding = 7, std140) uniform CB_TRANSFORMS {
  mat4 transforms[1024];
} transformPage;

layout(binding = 3, std140) uniform CB_TILING {
  vec4 tiling; // 1 / the tiling factor
} tilingBuffer;

layout(binding = 6, std140) uniform CB_VISUALIZATION_COLOR {
  vec4 colour;
  vec4 params0;
  vec4 params1;
} visualizationColour;

// Direction codes: 0 -z, 1 -y, 2 -x, 3 +x, 4 +y, 5 +z.
vec3 directionOfCode(uint code) {
  const vec3 directions[6] = vec3[6](vec3(0, 0, -1), vec3(0, -1, 0), vec3(-1, 0, 0), vec3(1, 0, 0),
                                     vec3(0, 1, 0), vec3(0, 0, 1));
  return directions[min(code, 5u)];
}

// The rotation of a packed code: bits 0-3 the rotated x axis, bits 4-7 the rotated z axis.
mat3 rotationOfCode(uint code) {
  vec3 x = directionOfCode(code & 15u);
  vec3 z = directionOfCode((code >> 4) & 15u);
  return mat3(x, cross(z, x), z);
}

// The glow of a colour word: its low byte, 255 fully glowing.
float glowOfWord(uint word) { return float(word & 255u) / 255.0; }

// Red, green and blue of a colour word whose red is in bits 24-31.
vec3 colourOfWord(uint word) {
  return vec3(float((word >> 24) & 255u), float((word >> 16) & 255u), float((word >> 8) & 255u)) / 255.0;
}

// The G-buffer's normal target: octahedral encoding of a unit view-space normal into 0..1.
vec2 shapeEncodeNormal(vec3 n) {
  n /= (abs(n.x) + abs(n.y) + abs(n.z));
  vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return e * 0.5 + 0.5;
}

#ifdef PIXEL_SHADER
layout(location = 0) out vec4 outColour;
#if defined(PS_PERM_GBUFFER)
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
#elif defined(PS_PERM_FORWARD)
layout(location = 1) out vec4 outDiffuseGlow;
#endif

// One surface point into the outputs of the pass: the G-buffer (albedo and glow, view normal,
// reflectivity, gloss, lighting kind 0 and no occlusion), or, forward, the sun's light on it. Glow
// (0 to 1) is the share of the albedo shown whatever the light: the composition mixes it in and
// the bloom spreads it.
void writeSurface(vec3 albedo, float alpha, vec3 worldNormal, float reflectivity, float gloss, float viewDistance,
                  float glow) {
#if defined(PS_PERM_GBUFFER)
  outColour = vec4(albedo, clamp(glow, 0.0, 1.0));
  outNormal = vec4(shapeEncodeNormal(normalize(mat3(camera.view) * worldNormal)), 0.0, 1.0);
  outMaterial = vec4(reflectivity, gloss, 0.0, 1.0);
#elif defined(PS_PERM_VISUALIZATION)
  outColour = vec4(visualizationColour.colour.rgb * (0.6 + 0.4 * max(normalize(worldNormal).z, 0.0)),
                   visualizationColour.colour.a);
#else
  float light = max(dot(normalize(worldNormal), normalize(-lights.sunDirection.xyz)), 0.0);
  vec3 lit = mix(albedo * (lights.ambientColour.rgb + lights.sunColour.rgb * light), albedo, clamp(glow, 0.0, 1.0));
  outColour = vec4(applyFog(lit, viewDistance), alpha);
#if defined(PS_PERM_FORWARD)
  outDiffuseGlow = vec4(0.0);
#endif
#endif
}
#endif
