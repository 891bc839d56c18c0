// The G-buffer or depth output of terrain surfaces.
#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vNormal;
layout(location = 2) in vec4 vColour;
layout(location = 3) in vec2 vUv;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 0) uniform sampler2D groundDiffuse;
#pragma sampler groundDiffuse 3
layout(binding = 1) uniform sampler2D groundNormal;
#pragma sampler groundNormal 3
layout(binding = 2) uniform sampler2D groundMaterial;
#pragma sampler groundMaterial 3
void mainPS() {
  // Alpha is the glow: the ground gives no light of its own.
  outColour = vec4(texture(groundDiffuse, vUv).rgb * vColour.rgb, 0.0);
  outNormal = vec4(encodeNormal(normalize(vNormal)), 0.0, 1.0);
  outMaterial = texture(groundMaterial, vUv) + texture(groundNormal, vUv) * 0.0;
}
#endif
