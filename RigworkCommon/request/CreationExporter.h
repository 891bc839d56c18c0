#pragma once
// Writes bodies, their child shapes, joints, controllers and shape groups as a blueprint document,
// and the document as the text and LZ4 forms that files and the export reply carry. Runs on its
// caller's thread; the objects must not change meanwhile (the host's main thread in practice).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}
class ControllerBase;
class RigidBody;

namespace ExportFlag {
inline constexpr uint8_t Lift = 0x01, // set by the lift export; no effect on the document
    SkipExcludedShape = 0x02, BodyType = 0x04, Transforms = 0x08, AllDynamic = 0x10, RenderIds = 0x40;
}

class CreationExporter {
public:
  // The shape that the excluded-shape flag leaves out.
  static constexpr const char* kExcludedShapeUuid = "1babcbfe-4585-46a9-afdf-b71dd0ab5396";

  // Always true. A joint whose child shape on one side is not written gets -1 on that side, so a
  // reader never links it to an unrelated shape.
  static bool exportToJson(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags,
                           Json::Value& out);
  static void writeControllerJson(const ControllerBase& controller, Json::Value& out);
  // The compact one-line text of the document (written as it goes, without a JSON value in
  // between); false, and nothing written, for no bodies. RigidBody::exportBodiesToBlueprintText
  // gives it its closing line feed.
  static bool writeText(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags,
                        std::string& sOut);
};

// Makes this writer the bodies' blueprint writer (start-up).
void registerBlueprintWriter();

// The LZ4 block of a text (bound size + size / 255 + 16); empty for an empty text or one beyond
// LZ4's largest input.
std::vector<uint8_t> compressBlueprintText(const std::string& sText);
// The text of an LZ4 block that decompresses to exactly uSize bytes; false for anything else.
bool decompressBlueprintText(const uint8_t* pData, uint32_t uByteCount, uint32_t uSize, std::string& sOut);
