// Shared by every program: the camera block (slot 5), the render target block (slot 10), the
// frame's lighting constants (slot 12), the G-buffer normal encoding, the full-screen triangle and
// small helpers. The requested entry point is compiled as main.

layout(binding = 5, std140) uniform ProjectionViewBuffer {
  mat4 projection;
  mat4 inverseProjection;
  mat4 view;
  mat4 inverseView;
  mat4 viewProjection;
  mat4 axisInverseView;
  vec4 nearFarSums; // near, far, inverse projection sums
  vec4 rangeTerms;  // 1 / (far - near), far - near
} camera;

layout(binding = 10, std140) uniform RenderTargetInfo {
  vec4 targetSize; // width, height, 1 / width, 1 / height
  vec4 aspect;     // width / height
} target;

// The frame's lighting environment (784 bytes).
layout(binding = 12, std140) uniform DynamicRendering {
  vec4 lightDirection;     // towards the ground, world space
  vec4 lightDirectionView; // the same in view space
  vec4 sunColour;          // rgb; w: daylight factor
  vec4 timeParams;         // time, time of day, GI weight, GI blur
  vec4 one;
  vec4 fogStartColour;
  vec4 fogEndColour;
  vec4 fogParams;          // start, 1 / range, falloff
  vec4 verticalFogStartColour;
  vec4 verticalFogEndColour;
  vec4 verticalFogParams;  // 1 / fade distance, falloff, start height, 1 / range
  vec4 godrays;            // rgb; w: camera light intensity
  vec4 cameraLight;        // rgb; w: far plane / camera light range
  vec4 previewLight;       // rgb; w: brightness
  vec4 ambient;            // the smoothed ambient colour
  vec4 timeFrame;          // time, time of day (unclamped), frame counter bits
  vec4 reflectionLevel;    // minimum, range, multiplier
  vec4 palette[32];
} perFrame;

// The sun and ambient light as the older programs name them.
struct SunLights {
  vec4 sunDirection;
  vec4 sunColour;
  vec4 ambientColour;
};
SunLights sunLights() {
  SunLights s;
  s.sunDirection = vec4(perFrame.lightDirection.xyz, 0.0);
  s.sunColour = vec4(perFrame.sunColour.rgb * perFrame.sunColour.w, 1.0);
  s.ambientColour = vec4(perFrame.ambient.rgb * 0.35 + vec3(0.08), 1.0);
  return s;
}
#define lights sunLights()

// View-space unit normals in two channels (octahedral), 0..1.
vec2 encodeNormal(vec3 n) {
  n /= (abs(n.x) + abs(n.y) + abs(n.z));
  vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return e * 0.5 + 0.5;
}
vec3 decodeNormal(vec2 encoded) {
  vec2 f = encoded * 2.0 - 1.0;
  vec3 n = vec3(f, 1.0 - abs(f.x) - abs(f.y));
  float t = clamp(-n.z, 0.0, 1.0);
  n.xy += vec2(n.x >= 0.0 ? -t : t, n.y >= 0.0 ? -t : t);
  return normalize(n);
}
vec3 unpackNormal(vec2 encoded) { return decodeNormal(encoded); }

float luminance(vec3 colour) { return dot(colour, vec3(0.2126, 0.7152, 0.0722)); }

// A screen-space threshold in [0, 1) per pixel (interleaved gradient noise): surfaces that fade
// out where it lies below their fade and in where it lies above cover complementary pixels.
float screenDither(vec2 fragCoord) { return fract(52.9829189 * fract(dot(fragCoord, vec2(0.06711056, 0.00583715)))); }

// The view-space position of a screen point (uv 0..1 from the bottom left) at a depth of the depth
// buffer (1 near, 0 far).
vec3 viewPositionAt(vec2 uv, float depth) {
  vec4 p = camera.inverseProjection * vec4(uv * 2.0 - 1.0, depth, 1.0);
  return p.xyz / p.w;
}

#ifdef VERTEX_SHADER
layout(location = 0) out vec2 vFullscreenUv;
// A triangle that covers the target, made from the vertex index; uv 0..1 from the bottom left, as
// the targets' rows lie.
void triangleVS() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vFullscreenUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
