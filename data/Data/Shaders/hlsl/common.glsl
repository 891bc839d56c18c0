// Shared by every program: the camera block (slot 5), the render target block (slot 10), the
// full-screen triangle and small helpers. The requested entry point is compiled as main.

layout(binding = 5, std140) uniform ProjectionViewBuffer {
  mat4 projection;
  mat4 inverseProjection;
  mat4 view;
  mat4 inverseView;
  mat4 viewProjection;
  mat4 axisInverseView;
  vec4 nearFarSums;  // near, far, inverse projection sums
  vec4 rangeTerms;   // 1 / (far - near), far - near
} camera;

layout(binding = 10, std140) uniform RenderTargetInfo {
  vec4 targetSize;   // width, height, 1 / width, 1 / height
  vec4 frameTime;    // time, delta, frame, unused
} target;

vec3 unpackNormal(vec2 encoded) {
  vec2 f = encoded * 2.0 - 1.0;
  return normalize(vec3(f, sqrt(max(0.0, 1.0 - dot(f, f)))));
}

float luminance(vec3 colour) { return dot(colour, vec3(0.2126, 0.7152, 0.0722)); }

#ifdef VERTEX_SHADER
layout(location = 0) out vec2 vScreenTexcoord;
// A triangle that covers the target, made from the vertex index (counter-clockwise).
void triangleVS() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vScreenTexcoord = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
