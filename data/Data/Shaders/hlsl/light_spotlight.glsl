#version 450
// Spot lights drawn as cones over the G-buffer (see local_light_volume.glsl).
#define SPOT_LIGHT
#include "local_light_volume.glsl"
