#version 450
// Adds the bloom image to the frame.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = texture(source0, vUv) + texture(source1, vUv) * post.params0.y; }
#endif
