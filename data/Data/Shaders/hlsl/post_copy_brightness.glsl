#version 450
// Keeps what is brighter than the threshold, for bloom.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec4 colour = texture(source0, vUv);
  outColour = vec4(colour.rgb * max(luminance(colour.rgb) - post.params0.x, 0.0), 1.0);
}
#endif
