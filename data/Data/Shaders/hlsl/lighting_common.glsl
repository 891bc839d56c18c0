// Shadow cascades (slot 9), reflection probes (slot 11) and the fog of the frame's environment.

layout(binding = 9, std140) uniform ShadowCascadeBuffer {
  mat4 cascades[4]; // the light view-projection of each cascade
  vec4 splits;      // the cascades' far distances
} shadows;

layout(binding = 11, std140) uniform ReflectionCBuffer {
  vec4 probes[192]; // 64 probes of centre (w: slot), minimum, maximum
  vec4 tail;        // x: active count (bits), y, z: nearest slots, w: blend weight
} reflection;

// Fraction of the sun's light that reaches a view-space position: the first cascade holding it,
// sampled with the comparison sampler (reversed depth: lit where the point's depth is not below
// the nearest occluder's).
float shadowFactor(sampler2DArrayShadow map, vec3 viewPosition) {
#if defined(PS_SHADOW_QUALITY_OFF)
  return 1.0;
#else
  float distance = -viewPosition.z;
  int cascade = 3;
  for (int i = 0; i < 4; ++i)
    if (distance < shadows.splits[i]) {
      cascade = i;
      break;
    }
  if (distance >= shadows.splits[3]) return 1.0;
  vec4 world = camera.inverseView * vec4(viewPosition, 1.0);
  vec4 light = shadows.cascades[cascade] * world;
  vec3 coord = light.xyz / light.w;
  vec2 uv = coord.xy * 0.5 + 0.5;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
  float bias = 0.0015 * float(cascade + 1);
  float reference = coord.z + bias;
#if defined(PS_SHADOW_QUALITY_HIGH) || defined(PS_SHADOW_QUALITY_MEDIUM)
  vec2 texel = 1.0 / vec2(textureSize(map, 0).xy);
  float sum = 0.0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      sum += texture(map, vec4(uv + vec2(x, y) * texel, float(cascade), reference));
  return sum / 9.0;
#else
  return texture(map, vec4(uv, float(cascade), reference));
#endif
#endif
}

// The same test on one shadow map (spot lights): the position in the map's clip space.
float shadowFactor(sampler2DShadow map, vec4 position) {
#if defined(PS_SHADOW_QUALITY_OFF)
  return 1.0;
#else
  vec3 coord = position.xyz / position.w;
  return texture(map, vec3(coord.xy * 0.5 + 0.5, coord.z + 0.0015));
#endif
}

// The fog share at a distance and world height for the frame's fog define.
float fogAmount(float distance, float height) {
#if defined(PS_CUSTOM_FOG) || defined(PS_CUSTOM_AND_VERTICAL_FOG)
  float t = clamp((distance - perFrame.fogParams.x) * perFrame.fogParams.y, 0.0, 1.0);
  return pow(t, 1.0 / max(perFrame.fogParams.z, 0.01));
#elif defined(PS_OUTDOOR_FOG) || defined(OUTDOOR_FOG)
  return clamp(1.0 - exp(-max(distance - 60.0, 0.0) * 0.0012), 0.0, 0.85);
#elif defined(PS_CHALLENGE_FOG)
  return clamp(1.0 - exp(-max(distance - 40.0, 0.0) * 0.002), 0.0, 0.7);
#elif defined(PS_UNDER_WATER_FOG)
  return clamp(1.0 - exp(-distance * 0.12), 0.0, 1.0);
#else
  return 0.0;
#endif
}

vec3 fogColour(float distance) {
#if defined(PS_CUSTOM_FOG) || defined(PS_CUSTOM_AND_VERTICAL_FOG)
  float t = clamp((distance - perFrame.fogParams.x) * perFrame.fogParams.y, 0.0, 1.0);
  return mix(perFrame.fogStartColour.rgb, perFrame.fogEndColour.rgb, t);
#else
  return perFrame.ambient.rgb * 0.5 + vec3(0.35, 0.45, 0.55);
#endif
}

vec3 applyFog(vec3 colour, float distance) { return mix(colour, fogColour(distance), fogAmount(distance, 0.0)); }

#if defined(PS_REFLECTION_SINGLE) || defined(PS_REFLECTION_MULTI)
// The probes' cube faces lie in the cube layout with the world turned a quarter about x.
vec3 probeLookup(vec3 worldDirection) { return vec3(worldDirection.x, -worldDirection.z, worldDirection.y); }

// What active probe k saw along a world direction from a world position inside its box: the ray is
// followed to the box's wall and the probe looked up towards that point, so near walls stand where
// they are rather than at infinity.
vec3 probeColour(samplerCubeArray probes, uint k, vec3 position, vec3 direction, float lod) {
  vec4 centre = reflection.probes[k * 3u];
  vec3 boxMin = reflection.probes[k * 3u + 1u].xyz, boxMax = reflection.probes[k * 3u + 2u].xyz;
  vec3 safe = mix(vec3(1e-5), direction, greaterThan(abs(direction), vec3(1e-5)));
  vec3 far = max((boxMax - position) / safe, (boxMin - position) / safe);
  float t = min(min(far.x, far.y), far.z);
  vec3 towards = t > 0.0 ? position + direction * t - centre.xyz : direction;
  return textureLod(probes, vec4(probeLookup(towards), centre.w), lod).rgb;
}

// The reflection at a world position along a world direction: the nearest probe whose box holds
// the position; outside every box the nearest probe (with more than two, the nearest two blended by
// their distances from the camera).
vec3 probeReflection(samplerCubeArray probes, vec3 position, vec3 direction, float lod) {
  uint count = min(floatBitsToUint(reflection.tail.x), 64u);
  for (uint k = 0u; k < count; ++k) {
    vec3 boxMin = reflection.probes[k * 3u + 1u].xyz, boxMax = reflection.probes[k * 3u + 2u].xyz;
    if (all(greaterThanEqual(position, boxMin)) && all(lessThanEqual(position, boxMax)))
      return probeColour(probes, k, position, direction, lod);
  }
  vec3 lookup = probeLookup(direction);
#if defined(PS_REFLECTION_MULTI)
  vec3 nearest = textureLod(probes, vec4(lookup, reflection.tail.y), lod).rgb;
  vec3 second = textureLod(probes, vec4(lookup, reflection.tail.z), lod).rgb;
  return mix(nearest, second, clamp(reflection.tail.w, 0.0, 1.0));
#else
  return textureLod(probes, vec4(lookup, reflection.probes[0].w), lod).rgb;
#endif
}
#endif
