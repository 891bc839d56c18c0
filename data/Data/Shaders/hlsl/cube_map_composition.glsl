#version 450
// Composes a reflection cube map face from its colour (slot 0) and light (slot 1) images.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = vec4(texture(source0, vUv).rgb * texture(source1, vUv).rgb, 1.0); }
#endif
