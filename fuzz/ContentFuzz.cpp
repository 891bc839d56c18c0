// The game's content files as a player or a content package may ship them, each through the
// loader that reads it at start-up: shape sets (with their rotation sets and the set list), rotation
// sets, material ids, projectiles, the data templates (list, template and a document read against
// it) and the settings file. None may crash, read outside its buffers or allocate without bound.
//
// Input: one byte choosing the file (and, bit 7, whether it comes from the content package), then
// the file's text. For templates the text is the list, a zero byte, then the one template it may
// name ("$GAME_DATA/Templates/a.json"), a zero byte, then a document read against that template.
#include "FuzzSupport.h"

#include "core/GameSettings.h"
#include "core/Util.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "physics/ProjectileManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

const char* const kRotationSets = R"({"rotationSet": [
  {"name": "Default", "rotation": [{"up": "Z", "east": "X"}, {"up": "Z", "east": "Y"}]},
  {"name": "SquareBlock", "rotation": [{"up": "Z", "east": "X"}]},
  {"name": "PropY", "prop": true, "rotation": [{"up": "Y", "east": "X"}]}]})";

std::string_view piece(std::string_view& rest) {
  const size_t uEnd = rest.find('\0');
  const std::string_view sPiece = rest.substr(0, uEnd);
  rest = uEnd == std::string_view::npos ? std::string_view() : rest.substr(uEnd + 1);
  return sPiece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 1 || uSize > 0x40000) return 0;
  static fuzz::DataRoots roots;
  const uint8_t uMode = pData[0] & 0x7F;
  const bool bContent = (pData[0] & 0x80) != 0;
  const std::string sText(reinterpret_cast<const char*>(pData + 1), uSize - 1);
  const std::string sRoot = bContent ? "Mod" : "GAME_DATA";
  const std::string sKey = bContent ? std::string("$CONTENT_") + fuzz::DataRoots::kContentUuid : "$GAME_DATA";
  const Uuid contentUuid = bContent ? Uuid::parse(fuzz::DataRoots::kContentUuid) : Uuid();

  switch (uMode % 7) {
  case 0: {
    // A shape set over the game's rotation sets.
    roots.write("GAME_DATA/Objects/Database/rotationsets.json", kRotationSets);
    roots.write(sRoot + "/Objects/Database/ShapeSets/set.json", sText);
    ShapeManager shapes;
    shapes.loadShapeSet(sKey + "/Objects/Database/ShapeSets/set.json", bContent ? 8u : 1u, bContent ? 1 : 0);
    break;
  }
  case 1: {
    // The game's rotation sets, then a part that names one of them.
    roots.write("GAME_DATA/Objects/Database/rotationsets.json", sText);
    roots.write("GAME_DATA/Objects/Database/ShapeSets/set.json",
                R"({"partList": [{"uuid": "aaaaaaaa-0000-4000-8000-000000000001", "rotationSet": "PropY",
                    "renderable": {"lodList": []}, "box": {"x": 1, "y": 1, "z": 1}}]})");
    ShapeManager shapes;
    shapes.loadShapeSet("$GAME_DATA/Objects/Database/ShapeSets/set.json", 1u, 0);
    break;
  }
  case 2: {
    // A shape set list naming set files, one of which exists.
    roots.write("GAME_DATA/Objects/Database/rotationsets.json", kRotationSets);
    roots.write(sRoot + "/Objects/Database/shapesets.json", sText);
    roots.write(sRoot + "/Objects/Database/ShapeSets/set.json", R"({"blockList": []})");
    ShapeManager shapes;
    shapes.loadShapeSetList(sKey + "/Objects/Database/shapesets.json", bContent ? 1 : 0);
    break;
  }
  case 3: {
    roots.write("GAME_DATA/Objects/Database/material_ids.json", sText);
    MaterialIdManager materials("$GAME_DATA/Objects/Database/material_ids.json");
    break;
  }
  case 4: {
    roots.write(sRoot + "/Projectiles/projectiles.json", sText);
    ProjectileManager projectiles;
    projectiles.loadDefinitionFile(sKey + "/Projectiles/projectiles.json", contentUuid);
    break;
  }
  case 5: {
    std::string_view rest(sText);
    roots.write("GAME_DATA/Templates/template_list.json", std::string(piece(rest)));
    roots.write("GAME_DATA/Templates/a.json", std::string(piece(rest)));
    DynamicDataManager templates(DynamicDataManager::kTemplateListPath);
    const std::string_view sDocument = rest;
    if (!templates.getTemplates().empty() && !sDocument.empty()) {
      Json::Value json;
      std::string sErrors;
      if (parseJsonText(sDocument, json, sErrors)) {
        DynamicData::Document document(templates.getTemplates().front().get());
        templates.readDocument(document, json, nullptr);
        templates.writeDocumentText(document);
      }
    }
    break;
  }
  default: {
    const std::string sPath = roots.write("USER_DATA/settings.json", sText);
    GameSettings settings(sPath);
    settings.load();
    settings.loadGraphics();
    break;
  }
  }
  return 0;
}
