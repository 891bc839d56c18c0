// The light volumes of point and spot lights, one instance per record of the light buffer (slot 8):
// a sphere around each point light, a cone from each spot light's position along its direction.
// Each covered pixel reads the G-buffer (diffuse/glow at slot 0, normals 1, material 2, depth 3)
// and adds the light that reaches its surface; shadowed spot lights sample the spot shadow array
// (slot 4) in the slice of their slot. Included after the #version line, with POINT_LIGHT or
// SPOT_LIGHT defined.
#include "common.glsl"
#include "lighting_common.glsl"

#include "light_buffer.glsl"

#if defined(POINT_LIGHT)
#if defined(ADDITIVE)
const int kFirstRecord = 3200;
#else
const int kFirstRecord = 2816;
#endif
const int kStride = 3;
#elif defined(SHADOWS)
#if defined(ADDITIVE)
const int kFirstRecord = 2176;
#else
const int kFirstRecord = 1536;
#endif
const int kStride = 10;
#else
#if defined(ADDITIVE)
const int kFirstRecord = 768;
#else
const int kFirstRecord = 0;
#endif
const int kStride = 6;
#endif

vec4 record(int instance, int i) { return lightBuffer.records[kFirstRecord + instance * kStride + i]; }

#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) flat out int vInstance;
void mainVS() {
  vInstance = gl_InstanceID;
  vec4 r0 = record(gl_InstanceID, 0);
#if defined(POINT_LIGHT)
  // The unit sphere scaled to the stored reach.
  vec3 world = r0.xyz + POSITION * r0.w;
#else
  // The unit cone (apex at the origin, base of radius 1 at z = -1) turned onto the direction and
  // stretched to the range and the widened cone's radius there.
  vec4 r1 = record(gl_InstanceID, 1);
  vec3 axis = normalize(r1.xyz);
  vec3 helper = abs(axis.z) < 0.99 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3 side = normalize(cross(helper, axis));
  vec3 up = cross(axis, side);
  float radius = r0.w * r1.w;
  vec3 world = r0.xyz + side * (POSITION.x * radius) + up * (POSITION.y * radius) - axis * (POSITION.z * r1.w);
#endif
  gl_Position = camera.viewProjection * vec4(world, 1.0);
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) flat in int vInstance;
layout(location = 0) out vec4 outColour;
layout(binding = 1) uniform sampler2D normals;
#pragma sampler normals 1
layout(binding = 2) uniform sampler2D materials;
#pragma sampler materials 1
layout(binding = 3) uniform sampler2D depths;
#pragma sampler depths 1
#if defined(SHADOWS)
layout(binding = 4) uniform sampler2DArrayShadow spotShadows;
#pragma sampler spotShadows 12
#endif

void mainPS() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec2 uv = (vec2(pixel) + 0.5) / vec2(textureSize(depths, 0));
  float depth = texelFetch(depths, pixel, 0).r;
  vec4 material = texelFetch(materials, pixel, 0);
  // Unlit surfaces (kind 1) take no light; the cleared far depth holds no surface.
  if (material.b > 0.5 || depth <= 0.0) discard;
  vec3 position = viewPositionAt(uv, depth);
  vec3 normal = decodeNormal(texelFetch(normals, pixel, 0).xy);
  vec3 light;
#if defined(POINT_LIGHT)
  vec4 r1 = record(vInstance, 1);
  vec4 r2 = record(vInstance, 2);
  vec3 toLight = r2.xyz - position;
  float distance = length(toLight);
  float reach = clamp(1.0 - distance * r2.w, 0.0, 1.0);
  float falloff = pow(reach, max(r1.w, 0.01));
  light = unpackLightColour(r1.x) * r1.y * falloff *
          max(dot(normal, toLight / max(distance, 1e-4)), 0.0);
#else
  vec4 r2 = record(vInstance, 2);
  vec4 r3 = record(vInstance, 3);
  vec3 toLight = r2.xyz - position;
  float distance = length(toLight);
  vec3 direction = toLight / max(distance, 1e-4);
#if defined(SHADOWS)
  vec4 r8 = record(vInstance, 8);
  vec4 r9 = record(vInstance, 9);
  float cosCone = r8.x, cosInner = r8.w, exponent = r9.y;
  vec3 colour = unpackLightColour(r8.y);
#else
  vec4 r4 = record(vInstance, 4);
  vec4 r5 = record(vInstance, 5);
  float cosCone = r4.y, cosInner = r4.z, exponent = r5.x;
  vec3 colour = unpackLightColour(r4.x);
#endif
  float along = dot(-direction, normalize(r3.xyz));
  float cone = smoothstep(cosCone, max(cosInner, cosCone + 1e-4), along);
  float reach = clamp(1.0 - distance / max(r2.w, 1e-3), 0.0, 1.0);
  light = colour * r3.w * cone * pow(reach, max(exponent, 0.01)) * max(dot(normal, direction), 0.0);
#if defined(SHADOWS)
  mat4 shadowViewProjection = mat4(record(vInstance, 4), record(vInstance, 5), record(vInstance, 6),
                                   record(vInstance, 7));
  vec4 shadowPosition = shadowViewProjection * (camera.inverseView * vec4(position, 1.0));
  vec3 coord = shadowPosition.xyz / shadowPosition.w;
  float slot = float(floatBitsToUint(r8.y) & 255u);
  float lit = texture(spotShadows, vec4(coord.xy * 0.5 + 0.5, slot, coord.z + 0.0015));
  light *= mix(lit, 1.0, r8.z);
#endif
#endif
  outColour = vec4(light, 1.0);
}
#endif
