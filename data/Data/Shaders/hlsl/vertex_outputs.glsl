// The values every material's vertex stage hands to the shared pixel stage.
layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec2 vUv0;
layout(location = 3) out vec2 vUv1;
layout(location = 4) out vec3 vNormal;
layout(location = 5) out vec4 vTangent;
layout(location = 6) out vec4 vColour;
layout(location = 7) out vec4 vScreen;
layout(location = 8) out float vDither;

void writeOutputs(vec4 worldPosition, vec3 normal, vec2 uv, vec4 colour) {
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  vUv0 = uv;
  vUv1 = uv;
  vNormal = mat3(camera.view) * normal;
  vTangent = vec4(1, 0, 0, 1);
  vColour = colour;
  vScreen = gl_Position;
  vDither = 0.0;
}
