#include "world/CellCreations.h"

namespace {
CellCreationServices& services() {
  static CellCreationServices s_services;
  return s_services;
}
} // namespace

const CellCreationServices& getCellCreationServices() { return services(); }
void setCellCreationServices(const CellCreationServices& newServices) { services() = newServices; }
