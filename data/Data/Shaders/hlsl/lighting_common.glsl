// Lights (slot 8), shadow cascades (slot 9), reflections (slot 11) and the frame's dynamic values
// (slot 12), with the G-buffer layout the light and composition passes read.

layout(binding = 8, std140) uniform LightBuffer {
  vec4 sunDirection;
  vec4 sunColour;
  vec4 ambientColour;
  vec4 lightCount;
} lights;

layout(binding = 9, std140) uniform ShadowCascadeBuffer {
  mat4 cascades[4];
  vec4 splits;
} shadows;

layout(binding = 11, std140) uniform ReflectionCBuffer {
  vec4 reflectionParams;
} reflection;

layout(binding = 12, std140) uniform DynamicRendering {
  vec4 fogColour;
  vec4 fogParams;
  vec4 effectParams;
} dynamicRendering;

float shadowFactor(sampler2DShadow map, vec4 position) {
#if defined(PS_SHADOW_QUALITY_OFF) || !defined(SHADOWS)
  return 1.0;
#else
  vec3 coord = position.xyz / position.w;
#if defined(PS_SHADOW_QUALITY_HIGH)
  float sum = 0.0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      sum += texture(map, coord + vec3(vec2(x, y) * 0.001, 0.0));
  return sum / 9.0;
#else
  return texture(map, coord);
#endif
#endif
}

vec3 applyFog(vec3 colour, float distance) {
#if defined(PS_OUTDOOR_FOG) || defined(OUTDOOR_FOG) || defined(PS_CHALLENGE_FOG) || defined(PS_CUSTOM_FOG) || \
    defined(PS_CUSTOM_AND_VERTICAL_FOG) || defined(PS_UNDER_WATER_FOG)
  float fog = 1.0 - exp(-distance * dynamicRendering.fogParams.x);
  return mix(colour, dynamicRendering.fogColour.rgb, clamp(fog, 0.0, 1.0));
#else
  return colour;
#endif
}
