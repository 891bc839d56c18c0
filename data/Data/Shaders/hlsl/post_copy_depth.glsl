#version 450
// Copies the depth (slot 0) into the bound depth target.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  gl_FragDepth = texture(source0, vUv).r;
  outColour = vec4(0.0);
}
#endif
