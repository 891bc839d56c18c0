#version 450
// Terrain assets, harvestables and kinematics: mesh vertices with instance transforms.
#define MESH_VERTEX
#define INSTANCE_LTW
#define INSTANCE_COLOR_DATA
#include "material_common.glsl"
