#version 450
// A point light drawn as its volume (light-volume layout); reads the G-buffer at slots 0..3
// and, for shadowed spot lights, the spot shadow map at slot 4.
#include "local_light_volume.glsl"
