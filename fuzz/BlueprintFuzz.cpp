// Blueprint text from outside (a player's file, a workshop item, a client's import request) through
// the importer, and the parsed document through the in-place turn and shift that kit placement
// applies. Neither may crash, read outside its buffers or allocate without bound; an import that
// is accepted has its block grids built, is registered with the creation manager and taken out
// again; the document is also read as the lift's import window previews it.
//
// Input: one byte of options (import flags, turn, offset), then the blueprint text.
#include "FuzzSupport.h"

#include "core/Util.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "creation/BlueprintUtil.h"
#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"
#include "request/BlueprintVisuals.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The shapes the seed blueprints name: a block, a logic part, a bearing, a piston and a tall part.
struct Shapes {
  ShapeManager shapes;
  Shapes() {
    define("b0000000-0000-4000-8000-000000000001", ShapeFlag::Block, ControllerType_Null);
    define("b0000000-0000-4000-8000-000000000002", ShapeFlag::BoxCollision | ShapeFlag::Controller,
           ControllerType_Logic);
    define("b0000000-0000-4000-8000-000000000003",
           ShapeFlag::Bearing | ShapeFlag::Joint | ShapeFlag::BoxCollision, ControllerType_Null);
    define("b0000000-0000-4000-8000-000000000004",
           ShapeFlag::Piston | ShapeFlag::Joint | ShapeFlag::Controller | ShapeFlag::BoxCollision,
           ControllerType_Piston);
    define("b0000000-0000-4000-8000-000000000005", ShapeFlag::BoxCollision, ControllerType_Null).m_size =
        Vec3i(1, 2, 1);
  }
  ShapeDefinition& define(const char* szUuid, uint32_t uFlags, EControllerType eController) {
    const Uuid uuid = Uuid::fromString(szUuid);
    ShapeDefinition& def = shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_eControllerType = eController;
    def.m_uColor = 0xFF445566u;
    return def;
  }
};

// One of the 24 grid turns, named by a byte: an x axis and a z axis at right angles to it.
Quat gridTurn(uint8_t uByte) {
  static const Vec3i kAxes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const Vec3i& x = kAxes[uByte % 6];
  Vec3i z = kAxes[(uByte / 6) % 6];
  if (x.x * z.x + x.y * z.y + x.z * z.z != 0) z = Vec3i(int(x.z != 0), int(x.x != 0), int(x.y != 0));
  return BlueprintUtil::rotationFromAxes(x, z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x40000) return 0;
  static Shapes shapes;
  const uint8_t uOptions = pData[0];
  const std::string sText(reinterpret_cast<const char*>(pData + 1), uSize - 1);
  const Quat turn = gridTurn(uOptions >> 3);
  const Vec3 offset(float(int(uOptions & 7) - 3), float(uOptions >> 6), -2.0f);

  {
    CreationManager creations;
    UniqueIdProvider ids;
    const uint32_t uFlags = (uOptions & 1) ? ImportFlag::AllStatic : 0xFFu | ImportFlag::AllDynamic;
    CreationImporter importer(1, uFlags, ids, (uOptions & 2) ? ImportExtraFlag::IgnoreJointPlacement : 0);
    CreationImport import;
    if (importer.importFromString(sText, offset, turn, import)) {
      // The block grids every machine's creation tick (and the lift's import window) builds of it.
      prepareImportBlockGrids(import);
      addImportedCreation(import);
      removeImportedCreation(import);
    }
  }

  // The engine's reader, which turns what the JSON library would throw into a parse error.
  Json::Value document;
  std::string sErrors;
  if (parseJsonText(sText, document, sErrors)) {
    // The lift's import window reads a selected blueprint for its preview.
    try {
      BlueprintVisuals visuals;
      readBlueprintVisuals(document, visuals);
    } catch (const std::exception&) {
      // A refused preview: the window shows nothing.
    }
    BlueprintUtil::transformBlueprint(document, offset, turn);
  }
  return 0;
}
