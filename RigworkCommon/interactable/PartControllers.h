#pragma once
// The part controller classes, one per controller kind of the shape database, one header per
// family. Each stores its own kind; springs and pistons read their level tables from their
// definitions.
#include "interactable/ActiveBitController.h"
#include "interactable/AudioControllers.h"
#include "interactable/ChestController.h"
#include "interactable/JointControllers.h"
#include "interactable/LightController.h"
#include "interactable/LogicControllers.h"
#include "interactable/MotorController.h"
#include "interactable/ScriptController.h"
#include "interactable/SeatController.h"
#include "interactable/SensorController.h"
#include "interactable/SequenceController.h"
#include "interactable/SimpleControllers.h"
#include "interactable/SurvivalControllers.h"
#include "interactable/SurvivalUpgrades.h"
#include "interactable/ThrusterController.h"
