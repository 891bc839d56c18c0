#pragma once
// The controller kinds the shape definitions name ("controller" type of a part), and the one table
// that ties each kind to its network object subtype. The controller classes carry these kinds;
// nothing else numbers controllers.
#include <cstdint>

enum EControllerType : int32_t {
  ControllerType_Null = 0,
  ControllerType_ElectricEngine = 1,
  ControllerType_GasEngine = 2,
  ControllerType_Steering = 3,
  ControllerType_Seat = 4,
  ControllerType_Sequence = 5,
  ControllerType_Button = 6,
  ControllerType_Lever = 7,
  ControllerType_Sensor = 8,
  ControllerType_Thruster = 9,
  ControllerType_Radio = 10,
  ControllerType_Horn = 11,
  ControllerType_Tone = 12,
  ControllerType_Logic = 13,
  ControllerType_Timer = 14,
  ControllerType_ParticlePreview = 15,
  ControllerType_Spring = 16,
  ControllerType_SpotLight = 17,
  ControllerType_PointLight = 18,
  ControllerType_Chest = 19,
  ControllerType_ItemStack = 20,
  ControllerType_Script = 21,
  ControllerType_Piston = 22,
  ControllerType_SimpleInteractive = 23,
  ControllerType_Camera = 24,
  ControllerType_Reserved25 = 25,
  ControllerType_SurvivalThruster = 26,
  ControllerType_SurvivalPiston = 27,
  ControllerType_SurvivalSpring = 28,
  ControllerType_SurvivalSequence = 29,
  ControllerType_SurvivalSensor = 30,
  ControllerType_COUNT = 31,
};
using ControllerType = EControllerType;

namespace ControllerKind {

// The network object subtype of each kind, indexed by kind; 0 for a kind without objects.
inline constexpr uint8_t kNetSubTypes[ControllerType_COUNT] = {
    0,  // Null
    5,  // ElectricEngine
    6,  // GasEngine
    8,  // Steering
    7,  // Seat
    9,  // Sequence
    10, // Button
    11, // Lever
    12, // Sensor
    13, // Thruster
    14, // Radio
    15, // Horn
    16, // Tone
    20, // Logic
    21, // Timer
    22, // ParticlePreview
    23, // Spring
    25, // SpotLight
    24, // PointLight
    26, // Chest
    31, // ItemStack
    27, // Script
    29, // Piston
    30, // SimpleInteractive
    32, // Camera
    0,  // Reserved25
    34, // SurvivalThruster
    35, // SurvivalPiston
    36, // SurvivalSpring
    37, // SurvivalSequence
    38, // SurvivalSensor
};

// The network object subtype of a kind; 0 for an unknown kind or one without objects.
constexpr uint8_t netSubTypeOf(int32_t iControllerType) {
  return iControllerType < 0 || iControllerType >= ControllerType_COUNT ? 0 : kNetSubTypes[iControllerType];
}

// The kind of a network object subtype; ControllerType_Null when no kind has it.
constexpr EControllerType kindOfNetSubType(uint8_t uSubType) {
  if (uSubType == 0) return ControllerType_Null;
  for (int32_t i = 1; i < ControllerType_COUNT; ++i)
    if (kNetSubTypes[i] == uSubType) return EControllerType(i);
  return ControllerType_Null;
}

} // namespace ControllerKind
