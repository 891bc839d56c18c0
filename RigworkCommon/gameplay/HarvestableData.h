#pragma once
// The definition of one harvestable type, read once per game from the harvestable and kinematic
// set files and shared, read-only, by every harvestable of that type. A fresh record (the one the
// manager answers for a uuid it has no definition of) holds the values below; the reader's defaults
// for absent keys differ for the material ("Default") and the mass (10000).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

struct HarvestableData {
  std::string m_strScriptFile;
  std::string m_strScriptClass;
  Json::Value m_jsonData;   // handed to the type's script
  Json::Value m_jsonSeat;   // kinematics only
  uint8_t m_uSizeLevel = 0; // streaming size level 0..3
  std::string m_strMaterial;
  float m_fMass = 1.0f;
  float m_fDestroyTime = 0.0f; // seconds, 0..10
  std::string m_strType = "null";
  bool m_bRemovable = false;
  bool m_bCollidesCharacter = true;
  bool m_bCollidesBody = true;
  bool m_bCollidesProjectile = true;
  bool m_bCollidesMelee = true;
  bool m_bHasCollision = false;
  bool m_bRenderable = false;
  bool m_bDisableClutter = false;
  bool m_bKinematic = false;
  std::vector<Color> m_vecColors;
  std::string m_strName;
  Json::Value m_jsonDefinition; // the whole definition object as read
  Uuid m_uuidContent;           // owning content; nil for the root data
};
