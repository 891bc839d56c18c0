/*
 * Keeps one function pointer per controller kind in a table that registration fills and
 * construction reads; a kind that is out of range or has no entry yields an empty pointer.
 */
#include "shape/ControllerRegistry.h"

#include <array>

namespace {

// Built on first use with null entries, so an unregistered kind reads as null.
std::array<ControllerRegistry::Constructor, ControllerType_COUNT>& table() {
  static std::array<ControllerRegistry::Constructor, ControllerType_COUNT> s_arrConstructors{};
  return s_arrConstructors;
}

bool isKind(EControllerType eType) { return eType > ControllerType_Null && eType < ControllerType_COUNT; }

} // namespace

void ControllerRegistry::registerConstructor(EControllerType eType, Constructor fnConstruct) {
  if (isKind(eType)) table()[size_t(eType)] = fnConstruct;
}

bool ControllerRegistry::hasConstructor(EControllerType eType) {
  return isKind(eType) && table()[size_t(eType)] != nullptr;
}

std::shared_ptr<ControllerBase> ControllerRegistry::construct(EControllerType eType, uint32_t uId) {
  if (!hasConstructor(eType)) return nullptr;
  return table()[size_t(eType)](uId);
}
