#version 450
// Adds bloom and a little film noise.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  float noise = fract(sin(dot(vUv + target.frameTime.x, vec2(12.9898, 78.233))) * 43758.5453) - 0.5;
  outColour = texture(source0, vUv) + texture(source1, vUv) * post.params0.y + vec4(vec3(noise * post.params0.z), 0.0);
}
#endif
