/*
 * Gives each blueprint test its own small world: shape definitions keyed by uuid, empty managers
 * and a captured log. The managers are built with the fixture, and SetUp then starts the capture,
 * registers the blueprint writer and fills in the shapes, so a derived SetUp has to call it before
 * anything else. Tests turn exported text into JSON with parse and look for error and warning
 * lines through reported and logged.
 */
#pragma once
// A shape database of a few blocks, parts and joints, an empty creation manager and id provider,
// and the assertion reports and error lines of one test.
#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationExporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace blueprinttest {

inline const Uuid kBlock = Uuid::fromString("b0000000-0000-4000-8000-000000000001");
inline const Uuid kLogic = Uuid::fromString("b0000000-0000-4000-8000-000000000002");
inline const Uuid kBearing = Uuid::fromString("b0000000-0000-4000-8000-000000000003");
inline const Uuid kPiston = Uuid::fromString("b0000000-0000-4000-8000-000000000004");
inline const Uuid kPart = Uuid::fromString("b0000000-0000-4000-8000-000000000005");
inline const Uuid kDriver = Uuid::fromString("b0000000-0000-4000-8000-000000000006");
inline const Uuid kEngine = Uuid::fromString("b0000000-0000-4000-8000-000000000007");
// Has no definition from SetUp, unlike the seven uuids above.
inline const Uuid kUnknown = Uuid::fromString("b0000000-0000-4000-8000-0000000000ff");

// A parse failure fails the test without ending it, so the caller goes on with whatever was read.
inline Json::Value parse(const std::string& sText) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  EXPECT_TRUE(pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) << sErrors << sText;
  return root;
}

class BlueprintTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_log.emplace(LogCapture::Asserts::Apart);
    registerBlueprintWriter();
    define(kBlock, ShapeFlag::Block, ControllerType_Null);
    define(kLogic, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Logic);
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::Joint | ShapeFlag::BoxCollision, ControllerType_Null);
    define(kPiston, ShapeFlag::Piston | ShapeFlag::Joint | ShapeFlag::Controller | ShapeFlag::BoxCollision,
           ControllerType_Piston);
    define(kPart, ShapeFlag::BoxCollision, ControllerType_Null);
    define(kDriver, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_Steering);
    define(kEngine, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_ElectricEngine);
    // The part is two cells high along y; the other shapes keep the definition's default size.
    m_pShapes->m_shapeMap[kPart].m_size = Vec3i(1, 2, 1);
  }
  // Adds the shape, or overwrites these four fields if the uuid is already known, so tests may
  // define further shapes after SetUp.
  void define(const Uuid& uuid, uint32_t uFlags, EControllerType eController) {
    ShapeDefinition& def = m_pShapes->m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_eControllerType = eController;
    def.m_uColor = 0xFF445566u;
  }

  // The error and warning lines since SetUp or the last m_log->clear().
  std::vector<std::string> reported() const {
    return m_log->textsFlagged(UTILS::LogFlag::Error | UTILS::LogFlag::Warning);
  }
  // True if any error or warning line contains the text; lines of other levels are not searched.
  // Needs SetUp to have run, since m_log is empty before.
  bool logged(const std::string& sPart) const {
    for (const std::string& s : reported())
      if (s.find(sPart) != std::string::npos) return true;
    return false;
  }

  // Declared first so that it is destroyed last.
  std::optional<LogCapture> m_log; // from SetUp; outlives the managers
  std::unique_ptr<ShapeManager> m_pShapes = std::make_unique<ShapeManager>();
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
};

} // namespace blueprinttest
