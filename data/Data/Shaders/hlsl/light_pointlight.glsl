#version 450
// Point lights drawn as spheres over the G-buffer (see local_light_volume.glsl).
#define POINT_LIGHT
#include "local_light_volume.glsl"
