/*
 * Follows the equipped state through two named actions; other names answer false.
 */
#include "Boltvale/ClientTool.h"

bool ClientTool::onAction(const std::string& sName, bool /*bFromServer*/) {
  if (sName == "equip") {
    m_bEquipped = true;
    return true;
  }
  if (sName == "unequip") {
    m_bEquipped = false;
    return true;
  }
  return false;
}
