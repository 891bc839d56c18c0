#pragma once
// The per-instance input elements of the shape materials (all in input slot 1), as the part and
// slant renderers write their instances: the material manager appends them to the vertex layouts
// of the part, full-transform part, slant and full-transform slant categories.
//
// Packed part instance (24 bytes): "LTWPACKED" four signed 16-bit values (position in eighths of a
// metre and the rotation code) and "INSTANCE_DATA" four unsigned 32-bit values (colour, transform
// index and first bone, pose weights 0 and 1, pose weight 2 and uv frame). Full-transform parts:
// "INSTANCE_DATA" only (the material manager puts the three "LTW" rows before it).
// Slant instance (16 bytes): "POSX", "POSY", "POSZ" (signed 16-bit), "TRANSFORMINDEX" (unsigned
// 16-bit), "COLOR" (unsigned 32-bit), "SIZE" and "TEXTUREINDEX" (unsigned 8-bit) and "ROTATION"
// (unsigned 16-bit). Full-transform slants: "COLOR" (unsigned 32-bit), "SIZE" and "TEXTUREINDEX"
// (unsigned 16-bit) after the "LTW" rows.
#include "renderer/dx11/Pipeline.h"

#include <vector>

const std::vector<InputElement>& getPackedPartInstanceLayout();
const std::vector<InputElement>& getFullTransformPartInstanceLayout();
const std::vector<InputElement>& getSlantInstanceLayout();
const std::vector<InputElement>& getFullTransformSlantInstanceLayout();
