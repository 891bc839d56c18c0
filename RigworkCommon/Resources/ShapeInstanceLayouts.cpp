/*
 * Builds the instance layout tables that the header's four getters return. Each getter fills a
 * function-local static on its first call and returns a reference to that same vector afterwards,
 * so callers share the table and must not expect a private copy.
 */
#include "Resources/ShapeInstanceLayouts.h"

namespace {

// Formats by number.
constexpr uint32_t kR32G32B32A32Uint = 3, kR16G16B16A16Sint = 14, kR32Uint = 42, kR16Uint = 57, kR16Sint = 59,
                   kR8Uint = 62;

InputElement instance(const char* pName, uint32_t eFormat) { return {pName, 0, eFormat, 1, false}; }

} // namespace

const std::vector<InputElement>& getPackedPartInstanceLayout() {
  static const std::vector<InputElement> s_vec = {instance("LTWPACKED", kR16G16B16A16Sint),
                                                  instance("INSTANCE_DATA", kR32G32B32A32Uint)};
  return s_vec;
}

const std::vector<InputElement>& getFullTransformPartInstanceLayout() {
  static const std::vector<InputElement> s_vec = {instance("INSTANCE_DATA", kR32G32B32A32Uint)};
  return s_vec;
}

const std::vector<InputElement>& getSlantInstanceLayout() {
  // The order follows the 16-byte instance: three positions and the transform index in bytes 0 to
  // 7, colour in 8 to 11, size at 12, texture index at 13, rotation in 14 and 15.
  static const std::vector<InputElement> s_vec = {
      instance("POSX", kR16Sint),           instance("POSY", kR16Sint),    instance("POSZ", kR16Sint),
      instance("TRANSFORMINDEX", kR16Uint), instance("COLOR", kR32Uint),   instance("SIZE", kR8Uint),
      instance("TEXTUREINDEX", kR8Uint),    instance("ROTATION", kR16Uint)};
  return s_vec;
}

const std::vector<InputElement>& getFullTransformSlantInstanceLayout() {
  static const std::vector<InputElement> s_vec = {instance("COLOR", kR32Uint), instance("SIZE", kR16Uint),
                                                  instance("TEXTUREINDEX", kR16Uint)};
  return s_vec;
}
