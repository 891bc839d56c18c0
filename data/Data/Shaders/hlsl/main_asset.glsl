#version 450
// Terrain assets, harvestables and kinematics: mesh vertices with instance transforms.
#define MESH_VERTEX
#define INSTANCE_LTW
#include "material_common.glsl"
