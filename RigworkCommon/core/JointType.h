#pragma once
// The kinds of joints, shared by the shape database (which maps a part to its kind) and the joints.
#include <cstdint>

enum JointType : int32_t {
  JointType_Null = 0,
  JointType_Rotational = 1,
  JointType_Spring = 2,
  JointType_Piston = 3,
  JointType_GenericRotational = 4,
};
