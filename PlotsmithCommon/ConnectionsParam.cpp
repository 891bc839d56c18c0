#include "PlotsmithCommon/ConnectionsParam.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"

#include <cstring>
#include <string>

namespace plotsmith {

namespace {

// The stored triple a preset condition stands for: variable, compare, value.
struct PresetTriple {
  int32_t iVariable;
  int32_t iCompare;
  float fValue;
};
constexpr PresetTriple kPresets[] = {{1, 1, -1.0f}, {1, 4, -1.0f}};

thread_local ConnectionTargetScope* t_pTargets = nullptr;
// The mode of a panel drawn while no editor runs (the editor keeps its own in its tool record).
bool g_bConnectMode = false;

void writeKey(BitStream& stream, const char* szKey) {
  LuaObjectSerializer::writeString(stream, szKey, uint32_t(std::char_traits<char>::length(szKey)));
}

void writeInt8(BitStream& stream, int32_t iValue) {
  stream.Write<uint8_t>(uint8_t(LuaSaveDataType::Int8));
  stream.Write<int8_t>(int8_t(uint8_t(uint32_t(iValue) & 0xFFu)));
}

int16_t low16(int64_t iValue) { return int16_t(uint16_t(uint64_t(iValue) & 0xFFFFu)); }

void writeLink(BitStream& stream, uint32_t uId, const ConnectionCell& cell,
               const std::vector<int32_t>& actions, const std::vector<ConnectionCondition>& conditions) {
  const bool bCell = cell.x != 0 || cell.y != 0;
  if (!bCell && actions.empty() && conditions.empty()) {
    LuaObjectSerializer::writeInt32(stream, int32_t(uId & 0xFFFFu));
    return;
  }
  LuaObjectSerializer::writeTableHeader(stream, 1u + bCell + !actions.empty() + !conditions.empty(), false);
  writeKey(stream, "id");
  LuaObjectSerializer::writeInt16(stream, low16(uId));
  if (bCell) {
    writeKey(stream, "cell");
    LuaObjectSerializer::writeTableHeader(stream, 2, true);
    LuaObjectSerializer::writeInt16(stream, low16(cell.x));
    LuaObjectSerializer::writeInt16(stream, low16(cell.y));
  }
  if (!actions.empty()) {
    writeKey(stream, "actions");
    LuaObjectSerializer::writeTableHeader(stream, uint32_t(actions.size()), true);
    for (int32_t iAction : actions) {
      LuaObjectSerializer::writeTableHeader(stream, 1, false);
      writeKey(stream, "name");
      writeInt8(stream, iAction);
    }
  }
  if (!conditions.empty()) {
    writeKey(stream, "conditions");
    LuaObjectSerializer::writeTableHeader(stream, uint32_t(conditions.size()), true);
    for (const ConnectionCondition& condition : conditions) {
      PresetTriple stored{condition.iVariable, condition.iCompare, condition.fValue};
      if (condition.iVariable == 0 || condition.iVariable == 1) stored = kPresets[condition.iVariable];
      LuaObjectSerializer::writeTableHeader(stream, 3, false);
      writeKey(stream, "variable");
      writeInt8(stream, stored.iVariable);
      writeKey(stream, "condition");
      writeInt8(stream, stored.iCompare);
      writeKey(stream, "value");
      LuaObjectSerializer::writeFloat(stream, stored.fValue);
    }
  }
}

// Reads one stored connections table. A shape check that fails is reported as its expression and
// reading goes on; a key or tag this editor never writes leaves the rest of the block unreadable,
// so it refuses the table with a line naming the owner.
class TableReader {
public:
  TableReader(BitStream& stream, ConnectionsParam& param) : m_stream(stream), m_param(param) {}

  bool read() {
    uint32_t uCount = 0;
    const bool bArray = header(uCount);
    if (!m_bOk) return false;
    if (bArray) RW_ASSERT_TEXT("bConnectionsTblIsArray == false");
    for (uint32_t u = 0; u < uCount && m_bOk; ++u) {
      const std::string sKey = key();
      if (!m_bOk) break;
      if (sKey == "v" || sKey == "version" || sKey == "ccount") {
        int8_t iDropped = 0;
        value(LuaSaveDataType::Int8, iDropped);
      } else if (sKey == "id") {
        value(LuaSaveDataType::Int32, m_param.iId);
      } else if (sKey == "otherIds") {
        otherIds();
      } else {
        RW_ASSERT_TEXT("false && \"Key not implemented!\"");
        refuse("the key '" + sKey + "' is not one of a connections table");
      }
    }
    return m_bOk;
  }

private:
  void refuse(const std::string& sWhy) {
    if (!m_bOk) return;
    m_bOk = false;
    const std::string sOwner =
        m_param.iId >= 0 ? "entity " + std::to_string(m_param.iId) : "an entity of no stored id";
    RW_LOG_ERROR("Refused the stored 'connections' parameter of ", sOwner, ": ", sWhy);
  }

  bool peekTag(uint8_t& uTag) {
    const uint32_t uOffset = m_stream.GetReadOffset();
    if (!m_stream.Read(uTag)) {
      refuse("the table ends early");
      return false;
    }
    m_stream.SetReadOffset(uOffset);
    return true;
  }

  bool tag(LuaSaveDataType expected) {
    uint8_t uTag = 0;
    if (!m_stream.Read(uTag)) {
      refuse("the table ends early");
      return false;
    }
    if (uTag != uint8_t(expected)) {
      refuse("a value of tag " + std::to_string(uTag) + " where tag " + std::to_string(uint8_t(expected)) +
             " belongs");
      return false;
    }
    return true;
  }

  template <typename T> void value(LuaSaveDataType expected, T& out) {
    if (!tag(expected)) return;
    if (!m_stream.Read(out)) refuse("the table ends early");
  }

  // A table's header after its tag: the entry count and the array bit (with its start index).
  bool header(uint32_t& uCount) {
    bool bArray = false;
    int32_t iFirst = 0;
    if (!m_stream.Read(uCount) || !m_stream.ReadBit(bArray) || (bArray && !m_stream.Read(iFirst))) {
      refuse("the table ends early");
      return false;
    }
    // Every entry takes at least a tag and a byte.
    if (uint64_t(uCount) * 16 > m_stream.GetNumberOfUnreadBits()) {
      refuse("a count of " + std::to_string(uCount) + " entries runs past the data");
      return false;
    }
    return bArray;
  }

  bool table(uint32_t& uCount) { return tag(LuaSaveDataType::Table) && header(uCount); }

  std::string key() {
    std::string s;
    uint8_t uTag = 0;
    if (!peekTag(uTag)) return s;
    if (uTag != uint8_t(LuaSaveDataType::String)) {
      refuse("a key of tag " + std::to_string(uTag));
      return s;
    }
    if (!LuaObjectSerializer::readString(m_stream, s)) refuse("a key runs past the data");
    return s;
  }

  void otherIds() {
    uint32_t uCount = 0;
    const bool bArray = table(uCount);
    if (!m_bOk) return;
    if (!bArray) RW_ASSERT_TEXT("bOtherIdsTblIsArray == true");
    m_param.reserve(uCount);
    for (uint32_t e = 0; e < uCount && m_bOk; ++e) {
      m_param.pConnectionIds[e] = 0;
      m_param.pCells[e] = ConnectionCell{};
      m_param.pActions[e].clear();
      m_param.pConditions[e].clear();
      uint8_t uTag = 0;
      if (!peekTag(uTag)) return;
      if (uTag == uint8_t(LuaSaveDataType::Int32)) {
        int32_t iId = 0;
        value(LuaSaveDataType::Int32, iId);
        m_param.pConnectionIds[e] = uint32_t(iId);
      } else if (uTag == uint8_t(LuaSaveDataType::Table)) {
        link(e);
      } else {
        RW_ASSERT_TEXT("false && \"Invalid path!\"");
        refuse("link " + std::to_string(e) + " is a value of tag " + std::to_string(uTag));
      }
    }
    if (m_bOk) m_param.uConnectionCount = uCount;
  }

  void link(uint32_t e) {
    uint32_t uCount = 0;
    const bool bArray = table(uCount);
    if (!m_bOk) return;
    if (uCount == 0) RW_ASSERT_TEXT("uConnectionTblCount > 0");
    if (bArray) RW_ASSERT_TEXT("bConnectionTblIsArray == false");
    if (key() != "id") RW_ASSERT_TEXT("_ == \"id\"");
    int16_t iId = 0;
    value(LuaSaveDataType::Int16, iId);
    // Ids live in the low 16 bits: one of 32768 and up comes back as itself, not negative.
    m_param.pConnectionIds[e] = uint16_t(iId);
    for (uint32_t u = 1; u < uCount && m_bOk; ++u) {
      const std::string sKey = key();
      if (!m_bOk) return;
      if (sKey == "cell")
        cell(m_param.pCells[e]);
      else if (sKey == "actions")
        actions(m_param.pActions[e]);
      else if (sKey == "conditions")
        conditions(m_param.pConditions[e]);
      else {
        RW_ASSERT_TEXT("false && \"Key not implemented!\"");
        refuse("the key '" + sKey + "' is not one of a link");
      }
    }
  }

  void cell(ConnectionCell& cell) {
    uint32_t uCount = 0;
    const bool bArray = table(uCount);
    if (!m_bOk) return;
    if (uCount != 2) RW_ASSERT_TEXT("uCellTblCount == 2");
    if (!bArray) RW_ASSERT_TEXT("bCellTblIsArray == true");
    int16_t iX = 0;
    int16_t iY = 0;
    value(LuaSaveDataType::Int16, iX);
    value(LuaSaveDataType::Int16, iY);
    cell = ConnectionCell{iX, iY};
  }

  void actions(std::vector<int32_t>& vecActions) {
    uint32_t uCount = 0;
    const bool bArray = table(uCount);
    if (!m_bOk) return;
    if (!bArray) RW_ASSERT_TEXT("bActionsTblIsArray == true");
    vecActions.assign(uCount, 0);
    for (uint32_t u = 0; u < uCount && m_bOk; ++u) {
      uint32_t uElemCount = 0;
      const bool bElemArray = table(uElemCount);
      if (!m_bOk) return;
      if (uElemCount != 1) RW_ASSERT_TEXT("uActionElemTblCount == 1");
      if (bElemArray) RW_ASSERT_TEXT("bActionElemTblIsArray == false");
      if (key() != "name") RW_ASSERT_TEXT("_ == \"name\"");
      int8_t iAction = 0;
      value(LuaSaveDataType::Int8, iAction);
      vecActions[u] = iAction;
    }
  }

  void conditions(std::vector<ConnectionCondition>& vecConditions) {
    uint32_t uCount = 0;
    const bool bArray = table(uCount);
    if (!m_bOk) return;
    if (!bArray) RW_ASSERT_TEXT("bConditionsTblIsArray == true");
    vecConditions.assign(uCount, ConnectionCondition{});
    for (uint32_t u = 0; u < uCount && m_bOk; ++u) {
      uint32_t uElemCount = 0;
      const bool bElemArray = table(uElemCount);
      if (!m_bOk) return;
      if (uElemCount != 3) RW_ASSERT_TEXT("uConditionsElemTblCount == 3");
      if (bElemArray) RW_ASSERT_TEXT("bConditionElemTblIsArray == false");
      int8_t iVariable = 0;
      int8_t iCompare = 0;
      uint32_t uBits = 0;
      if (key() != "variable") RW_ASSERT_TEXT("_ == \"variable\"");
      value(LuaSaveDataType::Int8, iVariable);
      if (key() != "condition") RW_ASSERT_TEXT("_ == \"condition\"");
      value(LuaSaveDataType::Int8, iCompare);
      if (key() != "value") RW_ASSERT_TEXT("_ == \"value\"");
      value(LuaSaveDataType::Number, uBits);
      float fValue = 0.0f;
      std::memcpy(&fValue, &uBits, sizeof(fValue));
      ConnectionCondition& condition = vecConditions[u];
      condition = ConnectionCondition{iVariable, iCompare, fValue};
      for (int32_t iPreset = 0; iPreset < 2; ++iPreset) {
        const PresetTriple& preset = kPresets[iPreset];
        if (preset.iVariable == iVariable && preset.iCompare == iCompare && preset.fValue == fValue)
          condition.iVariable = iPreset;
      }
    }
  }

  BitStream& m_stream;
  ConnectionsParam& m_param;
  bool m_bOk = true;
};

} // namespace

ConnectionsParam::ConnectionsParam() {
  name = "connections";
  type = ParamType::Connections;
}

void ConnectionsParam::drawProperties(WidgetLayout& layout, const Entity&) {
  layout.button(
      "Connect", this, [] { setConnectMode(true); }, LayoutOptions{}, isConnectMode());
}

void ConnectionsParam::serialize(BitStream& stream, bool bOnlyExistingTargets) const {
  LuaObjectSerializer::writeTableHeader(stream, 2u + (uCrossCellCount != 0), false);
  writeKey(stream, "id");
  LuaObjectSerializer::writeInt32(stream, int32_t(uint32_t(iId) & 0xFFFFu));
  if (uCrossCellCount != 0) {
    writeKey(stream, "ccount");
    writeInt8(stream, uCrossCellCount);
  }
  std::vector<uint64_t> vecWritten;
  vecWritten.reserve(uConnectionCount);
  for (uint64_t u = 0; u < uConnectionCount; ++u)
    if (!bOnlyExistingTargets || ConnectionTargetScope::isNode(pConnectionIds[u])) vecWritten.push_back(u);
  writeKey(stream, "otherIds");
  LuaObjectSerializer::writeTableHeader(stream, uint32_t(vecWritten.size()), true);
  for (uint64_t u : vecWritten)
    writeLink(stream, pConnectionIds[u], pCells[u], pActions[u], pConditions[u]);
}

bool ConnectionsParam::deserialize(BitStream& stream) { return TableReader(stream, *this).read(); }

void ConnectionsParam::reserve(uint64_t uIndex) {
  if (uIndex < uCapacity) return;
  uint64_t uNew = 1;
  while (uNew < uIndex + 1)
    uNew <<= 1;
  // Vectors resize keeping what they hold; the moved action and condition lists stay whole.
  pConnectionIds.resize(uNew, 0);
  pActions.resize(uNew);
  pConditions.resize(uNew);
  pCells.resize(uNew, ConnectionCell{});
  uCapacity = uNew;
}

void ConnectionsParam::addConnection(uint32_t uTargetId) {
  reserve(uConnectionCount);
  pConnectionIds[uConnectionCount] = uTargetId;
  pCells[uConnectionCount] = ConnectionCell{};
  pActions[uConnectionCount].clear();
  pConditions[uConnectionCount].clear();
  ++uConnectionCount;
}

void ConnectionsParam::removeConnection(uint64_t uIndex) {
  if (uIndex >= uConnectionCount) return;
  const uint64_t uLast = uConnectionCount - 1;
  if (uIndex != uLast) {
    pConnectionIds[uIndex] = pConnectionIds[uLast];
    pActions[uIndex] = std::move(pActions[uLast]);
    pConditions[uIndex] = std::move(pConditions[uLast]);
    pCells[uIndex] = pCells[uLast];
  }
  pConnectionIds[uLast] = 0;
  pCells[uLast] = ConnectionCell{};
  pActions[uLast].clear();
  pConditions[uLast].clear();
  --uConnectionCount;
}

std::shared_ptr<ConnectionsParam> ConnectionsParam::moveWithIdOffset(int32_t iOffset) {
  std::shared_ptr<ConnectionsParam> pParam = std::dynamic_pointer_cast<ConnectionsParam>(
      createParam("connections", ParamType::Connections, Json::Value()));
  if (!pParam) return nullptr;
  if (!(iId > 0)) RW_ASSERT_TEXT("this->iId > 0");
  pParam->iId = int32_t((uint32_t(iId) + uint32_t(iOffset)) & 0xFFFFu);
  pParam->uCrossCellCount = uCrossCellCount;
  pParam->uConnectionCount = uConnectionCount;
  pParam->uCapacity = uCapacity;
  pParam->pConnectionIds = std::move(pConnectionIds);
  pParam->pActions = std::move(pActions);
  pParam->pConditions = std::move(pConditions);
  pParam->pCells = std::move(pCells);
  pConnectionIds.clear();
  pActions.clear();
  pConditions.clear();
  pCells.clear();
  uCrossCellCount = 0;
  uConnectionCount = 0;
  uCapacity = 0;
  for (uint64_t u = 0; u < pParam->uConnectionCount; ++u) {
    uint32_t& uTarget = pParam->pConnectionIds[u];
    if (!(int32_t(uTarget) > 0)) RW_ASSERT_TEXT("pParam->pConnectionIds[uIndex] > 0");
    uTarget = (uTarget + uint32_t(iOffset)) & 0xFFFFu;
  }
  return pParam;
}

ConnectionTargetScope::ConnectionTargetScope(std::function<bool(uint32_t)> fnIsNode)
    : m_fnIsNode(std::move(fnIsNode)), m_pOuter(t_pTargets) {
  t_pTargets = this;
}

ConnectionTargetScope::~ConnectionTargetScope() { t_pTargets = m_pOuter; }

bool ConnectionTargetScope::isNode(uint32_t uId) {
  return t_pTargets != nullptr && t_pTargets->m_fnIsNode && t_pTargets->m_fnIsNode(uId);
}

bool isConnectMode() {
  return Plotsmith::pInstance != nullptr ? Plotsmith::pInstance->getToolState().uConnectState == 0
                                         : g_bConnectMode;
}

void setConnectMode(bool bOn) {
  if (Plotsmith::pInstance == nullptr) {
    g_bConnectMode = bOn;
    return;
  }
  // The editor's next click in the view links (Plotsmith::pickUnderMouse); the button shows it lit.
  Plotsmith::pInstance->getToolState().uConnectState = bOn ? 0 : 1;
  Plotsmith::pInstance->m_bChanged = true;
}

} // namespace plotsmith
