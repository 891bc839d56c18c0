/*
 * Puts a command queue and a replayable record between callers and a GUI window. A setter wraps
 * its window call in a command that update() runs later, in call order; state that must survive a
 * rebuild is also recorded. release() shuts an owned window down, and rebuild() initialises it
 * again and replays the record. In the other direction the window reports events through the fire
 * methods, which look up a callback by widget name. Script windows use the same queue, but turn
 * their events into serialised arguments for a script function and take new bindings over only in
 * update().
 */
#include "gui/GuiInterface.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "gui/GuiBase.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"

#include <algorithm>

namespace {

// These two handlers and the sink below are file-wide, so one setting serves every interface.
// Without a handler, open() and close() call the window directly; without a sink, script callbacks
// go to the Lua manager.
std::function<bool(const std::shared_ptr<GuiBase>&)> s_fnOpenWindow;
std::function<bool(const std::shared_ptr<GuiBase>&)> s_fnCloseWindow;
LuaGuiInterface::CallbackSink s_callbackSink;

bool endsWith(const std::string& sText, const std::string& sEnd) {
  // The size test has to come first: for "ab" against "abc" the unsigned 2 - 3 would wrap to a
  // huge offset, and compare() throws on an offset past the end.
  return sText.size() >= sEnd.size() && sText.compare(sText.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

// The serialised arguments of a script callback: the value format's header, then one value each.
class Arguments {
public:
  Arguments() { LuaObjectSerializer::writeHeader(m_stream); }
  // The writers return the object so that calls chain, and the order of the calls is the order of
  // the values in the bytes. A chain on a temporary is valid only to the end of its full
  // expression, so keep the result of bytes(), not the returned reference.
  Arguments& text(const std::string& s) {
    LuaObjectSerializer::writeString(m_stream, s.data(), uint32_t(s.size()));
    return *this;
  }
  Arguments& integer(int32_t i) {
    LuaObjectSerializer::writeInt32(m_stream, i);
    return *this;
  }
  Arguments& boolean(bool b) {
    LuaObjectSerializer::writeBool(m_stream, b);
    return *this;
  }
  Arguments& json(const Json::Value& value) {
    LuaObjectSerializer::writeJson(m_stream, value);
    return *this;
  }
  // Copies the used part of the stream, so the result outlives the temporary it was built on.
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(m_stream.GetData(), m_stream.GetData() + m_stream.GetNumberOfBytesUsed());
  }

private:
  BitStream m_stream;
};

} // namespace

// The interface shares ownership of the window, while the window is handed only a plain pointer
// back. Queued commands capture this same pointer, so the object has to stay at its address as
// long as commands exist. The parameter is empty after the move, so the body must test the member.
GuiInterface::GuiInterface(std::shared_ptr<GuiBase> pWindow, std::function<void()> onClose, bool bOwnsWindow)
    : m_pWindow(std::move(pWindow)), m_bOwnsWindow(bOwnsWindow), m_onClose(std::move(onClose)) {
  if (m_pWindow) m_pWindow->setGuiInterface(this);
}

GuiInterface::~GuiInterface() {
  // Only an interface that is still the window's detaches it, so a later interface stays attached.
  if (m_pWindow && m_pWindow->getGuiInterface() == this) m_pWindow->setGuiInterface(nullptr);
}

void GuiInterface::setWindowHandlers(std::function<bool(const std::shared_ptr<GuiBase>&)> fnOpen,
                                     std::function<bool(const std::shared_ptr<GuiBase>&)> fnClose) {
  s_fnOpenWindow = std::move(fnOpen);
  s_fnCloseWindow = std::move(fnClose);
}

// Opening is queued but not recorded, so rebuild() does not replay it. The handler is looked up
// when the command runs: one installed between this call and update() is already used. Its bool
// result is ignored.
void GuiInterface::open() {
  queueCommand([this] {
    if (!m_pWindow) return;
    if (s_fnOpenWindow)
      s_fnOpenWindow(m_pWindow);
    else
      m_pWindow->open();
  });
}

// Queued behind whatever is already pending: open() followed by close() before the next update()
// runs both, in that order. Like opening, it leaves no entry in the record.
void GuiInterface::close() {
  queueCommand([this] {
    if (!m_pWindow) return;
    if (s_fnCloseWindow)
      s_fnCloseWindow(m_pWindow);
    else
      m_pWindow->close();
  });
}

void GuiInterface::fireCloseCallback() {
  if (m_onClose) m_onClose();
}

// Runs the callback at once, inside the window's event, not through the queue. Unknown names are
// ignored. The second test matters because calling an empty std::function throws; it also means
// that setting an empty callback unbinds the widget. The other fire methods follow the same
// pattern.
void GuiInterface::fireButtonCallback(const std::string& sWidget) {
  const auto it = m_mapButtonCallbacks.find(sWidget);
  if (it != m_mapButtonCallbacks.end() && it->second) it->second();
}

void GuiInterface::fireSliderCallback(const std::string& sWidget, int32_t iPosition) {
  const auto it = m_mapSliderCallbacks.find(sWidget);
  if (it != m_mapSliderCallbacks.end() && it->second) it->second(iPosition);
}

void GuiInterface::fireTextChangedCallback(const std::string& sWidget, const std::string& sText) {
  const auto it = m_mapTextChangedCallbacks.find(sWidget);
  if (it != m_mapTextChangedCallbacks.end() && it->second) it->second(sText);
}

void GuiInterface::fireTextAcceptedCallback(const std::string& sWidget, const std::string& sText) {
  const auto it = m_mapTextAcceptedCallbacks.find(sWidget);
  if (it != m_mapTextAcceptedCallbacks.end() && it->second) it->second(sText);
}

void GuiInterface::fireListSelectionCallback(const std::string& sList, const std::string& sItem,
                                             const Json::Value& data) {
  const auto it = m_mapListSelectionCallbacks.find(sList);
  if (it != m_mapListSelectionCallbacks.end() && it->second) it->second(sItem, data);
}

void GuiInterface::fireGridButtonCallback(const std::string& sGrid, const std::string& sWidget,
                                          int32_t iIndex, const Json::Value& data) {
  // Looks up in two steps, grid and then widget, with find() and not operator[], so an event from
  // an unbound grid adds no empty entry to the map.
  auto fire = [&](const std::string& sKey) {
    const auto grid = m_mapGridButtonCallbacks.find(sKey);
    if (grid == m_mapGridButtonCallbacks.end()) return;
    const auto it = grid->second.find(sWidget);
    if (it != grid->second.end() && it->second) it->second(iIndex, data);
  };
  // The grid's own binding first, then the binding for every grid.
  if (!sGrid.empty()) fire(sGrid);
  // The empty key holds the binding that applies to every grid. For an event with an empty grid
  // name this is the only call; without the test above, that binding would fire twice for one
  // click.
  fire(std::string());
}

// Unlike the grid buttons, this has no second lookup under the empty name: a focus callback fires
// only for the exact grid it was set for.
void GuiInterface::fireGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget,
                                              int32_t iIndex, const Json::Value& data, bool bFocus) {
  const auto grid = m_mapGridFocusCallbacks.find(sGrid);
  if (grid == m_mapGridFocusCallbacks.end()) return;
  const auto it = grid->second.find(sWidget);
  if (it != grid->second.end() && it->second) it->second(iIndex, data, bFocus);
}

void GuiInterface::fireGridItemChangedCallback(const std::string& sGrid, int32_t iIndex,
                                               const Json::Value& data) {
  const auto it = m_mapGridItemCallbacks.find(sGrid);
  if (it != m_mapGridItemCallbacks.end() && it->second) it->second(iIndex, data);
}

// Each command is moved out and popped before it runs, so a command may queue others or clear the
// queue without destroying the one being executed. Commands queued while the loop runs are handled
// in the same pass, so a command that always queues another would never let it end.
void GuiInterface::update() {
  while (!m_deqPending.empty()) {
    Command command = std::move(m_deqPending.front());
    m_deqPending.pop_front();
    if (command) command();
  }
}

// ---- the record ------------------------------------------------------------------------------

void GuiInterface::queueCommand(const Command& command) { m_deqPending.push_back(command); }

// Example: setText on "Title" gives "Title@GuiInterface::setText%". The closing % ends the
// operation name, so a prefix search for addGridItem does not also match addGridItemsFromFile, and
// it separates the name from the index that recordIndexedCommand() adds.
std::string GuiInterface::makeKey(const std::string& sOperation, const std::string& sWidget) {
  return sWidget + "@" + sOperation + "%";
}

// Keeps one entry per widget and operation, and puts the new one at the end instead of in the old
// one's place. Calling setText, setColor and setText again on one widget leaves setColor, then the
// second setText, so a replay follows the order of the latest calls.
void GuiInterface::recordCommand(const std::string& sOperation, const std::string& sWidget,
                                 const Command& command) {
  const std::string sKey = makeKey(sOperation, sWidget);
  m_vecRecorded.erase(std::remove_if(m_vecRecorded.begin(), m_vecRecorded.end(),
                                     [&](const RecordedCommand& entry) { return entry.sKey == sKey; }),
                      m_vecRecorded.end());
  m_vecRecorded.push_back({sKey, command});
}

// Leaves earlier entries with the same key in place. It is for operations that add up, such as
// list items, where recordCommand() would keep only the last one.
void GuiInterface::appendCommand(const std::string& sOperation, const std::string& sWidget,
                                 const Command& command) {
  m_vecRecorded.push_back({makeKey(sOperation, sWidget), command});
}

// Replaces only the entry of the same index: setting index 3 of "Grid" uses the key
// "Grid@GuiInterface::setGridItem%3" and leaves the entry ending in %4 alone.
void GuiInterface::recordIndexedCommand(const std::string& sOperation, const std::string& sWidget,
                                        int32_t iIndex, const Command& command) {
  const std::string sKey = makeKey(sOperation, sWidget) + std::to_string(iIndex);
  m_vecRecorded.erase(std::remove_if(m_vecRecorded.begin(), m_vecRecorded.end(),
                                     [&](const RecordedCommand& entry) { return entry.sKey == sKey; }),
                      m_vecRecorded.end());
  m_vecRecorded.push_back({sKey, command});
}

// The match is anchored at the start of the key, so clearing "Grid" does not touch "MyGrid". Since
// an index follows the %, one call removes the indexed entries of every index along with the plain
// ones.
void GuiInterface::dropCommandsWithPrefix(const std::string& sOperation, const std::string& sWidget) {
  const std::string sKey = makeKey(sOperation, sWidget);
  m_vecRecorded.erase(
      std::remove_if(m_vecRecorded.begin(), m_vecRecorded.end(),
                     [&](const RecordedCommand& entry) { return entry.sKey.rfind(sKey, 0) == 0; }),
      m_vecRecorded.end());
}

// The match is anchored at the end, so the recorded name may have more text in front of sWidget.
// Keys with an index after the % do not match here.
void GuiInterface::dropCommandsWithSuffix(const std::string& sOperation, const std::string& sWidget) {
  const std::string sKey = makeKey(sOperation, sWidget);
  m_vecRecorded.erase(
      std::remove_if(m_vecRecorded.begin(), m_vecRecorded.end(),
                     [&](const RecordedCommand& entry) { return endsWith(entry.sKey, sKey); }),
      m_vecRecorded.end());
}

// The queue and the record each hold their own copy of the command, so running the queued one
// leaves the recorded one ready for a replay. The operation text is part of the key: two setters
// that pass the same text for the same widget replace each other's entry.
void GuiInterface::queueAndRecord(const std::string& sOperation, const std::string& sWidget,
                                  Command command) {
  queueCommand(command);
  recordCommand(sOperation, sWidget, command);
}

// ---- commands --------------------------------------------------------------------------------
// Each command captures the interface, not the window, and runs on the window the interface holds
// when it runs.

void GuiInterface::setVisible(const std::string& sWidget, bool bVisible) {
  // The values are captured by copy, since the caller's strings may be gone by the time update()
  // or a later rebuild() runs the command. The window is tested again inside the command because
  // an interface may hold none. The setters below work the same way.
  queueAndRecord("GuiInterface::setVisible", sWidget, [this, sWidget, bVisible] {
    if (m_pWindow) m_pWindow->setVisible(sWidget, bVisible);
  });
}

void GuiInterface::setColor(const std::string& sWidget, const Color& colour) {
  queueAndRecord("GuiInterface::setColor", sWidget, [this, sWidget, colour] {
    if (m_pWindow) m_pWindow->setColor(sWidget, colour);
  });
}

void GuiInterface::setText(const std::string& sWidget, const std::string& sText) {
  queueAndRecord("GuiInterface::setText", sWidget, [this, sWidget, sText] {
    if (m_pWindow) m_pWindow->setText(sWidget, sText);
  });
}

void GuiInterface::setTextColor(const std::string& sWidget, const Color& colour) {
  queueAndRecord("GuiInterface::setTextColor", sWidget, [this, sWidget, colour] {
    if (m_pWindow) m_pWindow->setTextColor(sWidget, colour);
  });
}

void GuiInterface::setFont(const std::string& sWidget, const std::string& sFont) {
  queueAndRecord("GuiInterface::setFont", sWidget, [this, sWidget, sFont] {
    if (m_pWindow) m_pWindow->setFont(sWidget, sFont);
  });
}

void GuiInterface::setButtonState(const std::string& sWidget, bool bSelected) {
  queueAndRecord("GuiInterface::setButtonState", sWidget, [this, sWidget, bSelected] {
    if (m_pWindow) m_pWindow->setButtonState(sWidget, bSelected);
  });
}

void GuiInterface::setImage(const std::string& sWidget, const std::string& sTexturePath) {
  queueAndRecord("GuiInterface::setImage", sWidget, [this, sWidget, sTexturePath] {
    if (m_pWindow) m_pWindow->setImage(sWidget, sTexturePath);
  });
}

void GuiInterface::setItemIcon(const std::string& sWidget, const std::string& sResource,
                               const std::string& sGroup, const std::string& sItemName) {
  queueAndRecord("GuiInterface::setItemIcon", sWidget, [this, sWidget, sResource, sGroup, sItemName] {
    if (m_pWindow) m_pWindow->setItemIcon(sWidget, sResource, sGroup, sItemName);
  });
}

void GuiInterface::setIconImage(const std::string& sWidget, const Uuid& uuid) {
  queueAndRecord("GuiInterface::setIconImage", sWidget, [this, sWidget, uuid] {
    if (m_pWindow) m_pWindow->setIconImage(sWidget, uuid);
  });
}

void GuiInterface::setSliderRange(const std::string& sWidget, int32_t iRange) {
  queueAndRecord("GuiInterface::setSliderRange", sWidget, [this, sWidget, iRange] {
    if (m_pWindow) m_pWindow->setSliderRange(sWidget, iRange);
  });
}

void GuiInterface::setSliderPosition(const std::string& sWidget, int32_t iPosition) {
  // The record keeps the position the program set. A move reported through fireSliderCallback()
  // does not by itself change that entry, so a rebuild brings back the last position set here.
  queueAndRecord("GuiInterface::setSliderPosition", sWidget, [this, sWidget, iPosition] {
    if (m_pWindow) m_pWindow->setSliderPosition(sWidget, iPosition);
  });
}

void GuiInterface::setSliderRangeLimit(const std::string& sWidget, int32_t iLimit) {
  queueAndRecord("GuiInterface::setSliderRangeLimit", sWidget, [this, sWidget, iLimit] {
    if (m_pWindow) m_pWindow->setSliderRangeLimit(sWidget, iLimit);
  });
}

void GuiInterface::setMeshPreview(const std::string& sWidget, const Uuid& shapeUuid) {
  queueAndRecord("GuiInterface::setMeshPreview", sWidget, [this, sWidget, shapeUuid] {
    if (m_pWindow) m_pWindow->setMeshPreview(sWidget, shapeUuid);
  });
}

// Effects are never replayed.
void GuiInterface::playEffect(const std::string& sWidget, const std::string& sEffect, bool bOption) {
  queueCommand([this, sWidget, sEffect, bOption] {
    if (m_pWindow) m_pWindow->playEffect(sWidget, sEffect, bOption);
  });
}

void GuiInterface::stopEffect(const std::string& sWidget, const std::string& sEffect, bool bOption) {
  queueCommand([this, sWidget, sEffect, bOption] {
    if (m_pWindow) m_pWindow->stopEffect(sWidget, sEffect, bOption);
  });
}

void GuiInterface::playGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect,
                                  bool bOption) {
  queueCommand([this, sGrid, iIndex, sEffect, bOption] {
    if (m_pWindow) m_pWindow->playGridEffect(sGrid, iIndex, sEffect, bOption);
  });
}

void GuiInterface::stopGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect) {
  queueCommand([this, sGrid, iIndex, sEffect] {
    if (m_pWindow) m_pWindow->stopGridEffect(sGrid, iIndex, sEffect);
  });
}

// The clearing itself is not recorded; instead the entries it makes obsolete are dropped. A replay
// then adds only the items that came after the last clear. The selection goes too, as it may name
// an item that is no longer added.
void GuiInterface::clearList(const std::string& sList) {
  queueCommand([this, sList] {
    if (m_pWindow) m_pWindow->clearList(sList);
  });
  dropCommandsWithPrefix("GuiInterface::addListItem", sList);
  dropCommandsWithPrefix("GuiInterface::setSelectedListItem", sList);
}

// Appended and not replaced, because all items of a list share one key. Adding "a" and then "b"
// records two entries, and a replay adds both in that order.
void GuiInterface::addListItem(const std::string& sList, const std::string& sItem, const Json::Value& data) {
  Command command = [this, sList, sItem, data] {
    if (m_pWindow) m_pWindow->addListItem(sList, sItem, data);
  };
  queueCommand(command);
  appendCommand("GuiInterface::addListItem", sList, command);
}

// Only the latest selection is kept, and it is recorded behind the items added before it, so a
// replay finds those items already in the list.
void GuiInterface::setSelectedListItem(const std::string& sList, const std::string& sItem) {
  queueAndRecord("GuiInterface::setSelectedListItem", sList, [this, sList, sItem] {
    if (m_pWindow) m_pWindow->setSelectedListItem(sList, sItem);
  });
}

namespace {
// The recorded operations that fill or size a grid. A new operation of this kind has to be listed
// here, or clearGrid() and createGridFromJson() would leave its entries in the record and a
// rebuild would bring old content back. Container entries are not listed, so they stay when a grid
// is cleared.
const char* const kGridItemOperations[] = {"GuiInterface::addGridItemsFromFile", "GuiInterface::addGridItem",
                                           "GuiInterface::setGridItem", "GuiInterface::setGridSize"};
}

// Forgets the recorded creation of the grid together with its content, so a rebuild replays
// neither until the grid is created again through this interface.
void GuiInterface::clearGrid(const std::string& sGrid) {
  queueCommand([this, sGrid] {
    if (m_pWindow) m_pWindow->clearGrid(sGrid);
  });
  dropCommandsWithPrefix("GuiInterface::createGridFromJson", sGrid);
  for (const char* szOperation : kGridItemOperations)
    dropCommandsWithPrefix(szOperation, sGrid);
}

void GuiInterface::createGridFromJson(const std::string& sGrid, const Json::Value& description) {
  // The grid name is part of the record key and the target of the command, so an empty one is
  // refused with a warning before anything is queued or recorded.
  if (sGrid.empty()) {
    UTILS::logText("createGridFromJson requires key named 'name'", UTILS::LogColour::Warning,
                   UTILS::LogFlag::Default);
    return;
  }
  queueAndRecord("GuiInterface::createGridFromJson", sGrid, [this, sGrid, description] {
    if (m_pWindow) m_pWindow->createGridFromJson(sGrid, description);
  });
  // The content entries belong to the grid described before. Dropping them keeps a replay from
  // putting those items into the new grid; items added after this call are recorded again as
  // usual.
  for (const char* szOperation : kGridItemOperations)
    dropCommandsWithPrefix(szOperation, sGrid);
}

void GuiInterface::addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                                        const Json::Value& data) {
  Command command = [this, sGrid, sPath, data] {
    if (m_pWindow) m_pWindow->addGridItemsFromFile(sGrid, sPath, data);
  };
  queueCommand(command);
  appendCommand("GuiInterface::addGridItemsFromFile", sGrid, command);
}

void GuiInterface::addGridItem(const std::string& sGrid, const Json::Value& item) {
  Command command = [this, sGrid, item] {
    if (m_pWindow) m_pWindow->addGridItem(sGrid, item);
  };
  queueCommand(command);
  appendCommand("GuiInterface::addGridItem", sGrid, command);
}

// Recorded per index. Adding two items, then setting index 1 to x and later to y, replays as add,
// add, set index 1 to y: the entry for x is gone and the other items are untouched.
void GuiInterface::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  Command command = [this, sGrid, iIndex, item] {
    if (m_pWindow) m_pWindow->setGridItem(sGrid, iIndex, item);
  };
  queueCommand(command);
  recordIndexedCommand("GuiInterface::setGridItem", sGrid, iIndex, command);
}

void GuiInterface::setGridSize(const std::string& sGrid, int32_t iCount) {
  queueAndRecord("GuiInterface::setGridSize", sGrid, [this, sGrid, iCount] {
    if (m_pWindow) m_pWindow->setGridSize(sGrid, iCount);
  });
}

void GuiInterface::setContainer(const std::string& sGrid, uint32_t uContainerId) {
  queueAndRecord("GuiInterface::setContainer", sGrid, [this, sGrid, uContainerId] {
    if (m_pWindow) m_pWindow->setContainer(sGrid, uContainerId);
  });
}

// Has a key of its own, so a recorded setContainer() for the same grid is not replaced. With both
// in the record, a replay runs them in the order of their latest calls.
void GuiInterface::setContainers(const std::string& sGrid, const std::vector<uint32_t>& vecContainerIds) {
  queueAndRecord("GuiInterface::setContainers", sGrid, [this, sGrid, vecContainerIds] {
    if (m_pWindow) m_pWindow->setContainers(sGrid, vecContainerIds);
  });
}

void GuiInterface::setData(const std::string& sWidget, const Json::Value& data) {
  queueAndRecord("GuiInterface::setData", sWidget, [this, sWidget, data] {
    if (m_pWindow) m_pWindow->setData(sWidget, data);
  });
}

// The record keeps a copy of onSelect and hands it to the window again on each rebuild. Whatever
// the callback refers to must therefore stay valid as long as this interface may replay, not just
// until the drop-down is first created.
void GuiInterface::createDropDown(const std::string& sWidget, const std::vector<std::string>& vecOptions,
                                  const std::function<void(const std::string&)>& onSelect) {
  queueAndRecord("GuiInterface::createDropDown", sWidget, [this, sWidget, vecOptions, onSelect] {
    if (m_pWindow) m_pWindow->createDropDown(sWidget, vecOptions, onSelect);
  });
}

void GuiInterface::setSelectedDropDownItem(const std::string& sWidget, const std::string& sOption) {
  queueAndRecord("GuiInterface::setSelectedDropDownItem", sWidget, [this, sWidget, sOption] {
    if (m_pWindow) m_pWindow->setSelectedDropDownItem(sWidget, sOption);
  });
}

// As with the drop-down, onChange is stored in the record. The last two options are fixed to false
// and true here, while the horizontal slider takes them from the caller.
void GuiInterface::createVerticalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                        const std::function<void(int32_t)>& onChange) {
  queueAndRecord("GuiInterface::createVerticalSlider", sHost, [this, sHost, iRange, iPosition, onChange] {
    if (m_pWindow) m_pWindow->createVerticalSlider(sHost, iRange, iPosition, onChange, false, true);
  });
}

void GuiInterface::createHorizontalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                          const std::function<void(int32_t)>& onChange, bool bOptionA,
                                          bool bOptionB) {
  queueAndRecord("GuiInterface::createHorizontalSlider", sHost,
                 [this, sHost, iRange, iPosition, onChange, bOptionA, bOptionB] {
                   if (m_pWindow)
                     m_pWindow->createHorizontalSlider(sHost, iRange, iPosition, onChange, bOptionA,
                                                       bOptionB);
                 });
}

// The three host setters share the key "@GuiInterface::setHost%", so a window has one recorded
// host. Choosing a character and then a body leaves only the body in the record, and a replay does
// not attach to the former host first.
void GuiInterface::setHostCharacter(uint32_t uCharacterId, const std::string& sBone) {
  if (uCharacterId == 0) RW_ASSERT_TEXT("pCharacter != nullptr");
  queueAndRecord("GuiInterface::setHost", "", [this, uCharacterId, sBone] {
    if (m_pWindow) m_pWindow->setHostCharacter(uCharacterId, sBone);
  });
}

void GuiInterface::setHostChildShape(uint32_t uChildShapeId, const std::string& sBone) {
  if (uChildShapeId == 0) RW_ASSERT_TEXT("pChildShape != nullptr");
  queueAndRecord("GuiInterface::setHost", "", [this, uChildShapeId, sBone] {
    if (m_pWindow) m_pWindow->setHostChildShape(uChildShapeId, sBone);
  });
}

void GuiInterface::setHostBody(uint32_t uBodyId, const Vec3& position, const Vec3& offset) {
  if (uBodyId == 0) RW_ASSERT_TEXT("pRigidBody != nullptr");
  queueAndRecord("GuiInterface::setHost", "", [this, uBodyId, position, offset] {
    if (m_pWindow) m_pWindow->setHostBody(uBodyId, position, offset);
  });
}

// Uses a key separate from the host's, so a position and a host can both be in the record. The one
// set last is replayed last, as it was on the live window.
void GuiInterface::setWorldPosition(const Vec3& position, uint16_t uWorldId) {
  queueAndRecord("GuiInterface::setWorldPosition", "", [this, position, uWorldId] {
    if (m_pWindow) m_pWindow->setWorldPosition(position, uWorldId);
  });
}

void GuiInterface::setMaxRenderDistance(float fDistance) {
  queueAndRecord("GuiInterface::setMaxRenderDistance", "", [this, fDistance] {
    if (m_pWindow) m_pWindow->setMaxRenderDistance(fDistance);
  });
}

void GuiInterface::setFadeRange(float fRange) {
  queueAndRecord("GuiInterface::setFadeRange", "", [this, fRange] {
    if (m_pWindow) m_pWindow->setFadeRange(fRange);
  });
}

void GuiInterface::setRequireLineOfSight(bool bRequire) {
  queueAndRecord("GuiInterface::setRequireLineOfSight", "", [this, bRequire] {
    if (m_pWindow) m_pWindow->setRequireLineOfSight(bRequire);
  });
}

// The caller supplies the command, and the quest number in decimal serves as the widget name:
// quest 7 is recorded as "7@GuiInterface::trackQuest%". Tracking a quest anew makes its recorded
// entry updates obsolete, so these are dropped and only later ones are replayed.
void GuiInterface::trackQuest(uint8_t uQuest, const Command& command) {
  const std::string sQuest = std::to_string(unsigned(uQuest));
  queueCommand(command);
  recordCommand("GuiInterface::trackQuest", sQuest, command);
  dropCommandsWithSuffix("GuiInterface::updateQuestEntry", sQuest);
}

// ---- callbacks and rebuilds ------------------------------------------------------------------

void GuiInterface::setButtonCallback(const std::string& sWidget, ButtonCallback callback) {
  // Callbacks are stored at once, without the queue or the record. They belong to the interface
  // and not to the window, so they stay bound through release() and rebuild(). Setting one again
  // replaces the former one.
  m_mapButtonCallbacks[sWidget] = std::move(callback);
}
void GuiInterface::setSliderCallback(const std::string& sWidget, SliderCallback callback) {
  m_mapSliderCallbacks[sWidget] = std::move(callback);
}
void GuiInterface::setTextChangedCallback(const std::string& sWidget, TextCallback callback) {
  m_mapTextChangedCallbacks[sWidget] = std::move(callback);
}
void GuiInterface::setTextAcceptedCallback(const std::string& sWidget, TextCallback callback) {
  m_mapTextAcceptedCallbacks[sWidget] = std::move(callback);
}
void GuiInterface::setListSelectionCallback(const std::string& sList, ListSelectionCallback callback) {
  m_mapListSelectionCallbacks[sList] = std::move(callback);
}
void GuiInterface::setGridButtonCallback(const std::string& sGrid, const std::string& sWidget,
                                         GridButtonCallback callback) {
  m_mapGridButtonCallbacks[sGrid][sWidget] = std::move(callback);
}
void GuiInterface::setGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget,
                                             GridFocusCallback callback) {
  m_mapGridFocusCallbacks[sGrid][sWidget] = std::move(callback);
}
void GuiInterface::setGridItemChangedCallback(const std::string& sGrid, GridItemCallback callback) {
  m_mapGridItemCallbacks[sGrid] = std::move(callback);
}

// Does nothing for a window the interface does not own. Pending commands are discarded because the
// recorded ones come back with rebuild(): a pending addListItem would otherwise be replayed from
// the record and then run again from the queue. Pending commands that are not recorded, such as
// effects, are lost.
void GuiInterface::release() {
  if (!m_bOwnsWindow) return;
  if (m_pWindow) m_pWindow->shutdown();
  m_deqPending.clear();
}

// The window has to be initialised before the replay, since the commands address its widgets by
// name. The replay runs directly and not through the queue, so the recorded state is back when
// this returns. A window that is not owned gets only the replay.
void GuiInterface::rebuild() {
  if (m_bOwnsWindow && m_pWindow) m_pWindow->initialize();
  // A replayed command may record again; run a copy.
  const std::vector<RecordedCommand> vecRecord = m_vecRecorded;
  for (const RecordedCommand& entry : vecRecord)
    if (entry.command) entry.command();
}

// ---- script windows --------------------------------------------------------------------------

LuaGuiInterface::LuaGuiInterface(std::shared_ptr<GuiBase> pWindow, int32_t iScriptGuiId, bool bDestroyOnClose)
    : GuiInterface(std::move(pWindow), nullptr, true), m_iScriptGuiId(iScriptGuiId),
      m_bDestroyOnClose(bDestroyOnClose) {}

void LuaGuiInterface::setCallbackSink(CallbackSink sink) { s_callbackSink = std::move(sink); }

// Tests the pending flag and not the active one, so an open() right after destroy() is already
// refused, without waiting for update() to carry the flag over.
void LuaGuiInterface::open() {
  if (!m_pending.bDestroyed) GuiInterface::open();
}

// The close is only queued here and still runs at the next update(), since the flag does not hold
// back commands. What the flag stops is a later open().
void LuaGuiInterface::destroy() {
  if (m_pWindow && m_pWindow->isOverlapped()) close();
  m_pending.bDestroyed = true;
}

// The returned function holds its own copy of the binding, so it does not depend on this interface
// staying alive, nor does it follow a later rebinding. It passes only the text, without the widget
// name that the fire methods put first.
std::function<void(const std::string&)> LuaGuiInterface::textNotifier(const CallbackBinding& binding) {
  return [binding](const std::string& sText) { queueScript(binding, Arguments().text(sText).bytes()); };
}

std::function<void(int32_t)> LuaGuiInterface::positionNotifier(const CallbackBinding& binding) {
  return [binding](int32_t iPosition) { queueScript(binding, Arguments().integer(iPosition).bytes()); };
}

// The sink takes precedence over the Lua manager. With neither present the callback is dropped
// without a message.
void LuaGuiInterface::queueScript(const CallbackBinding& binding, const std::vector<uint8_t>& vecArguments) {
  if (s_callbackSink) {
    s_callbackSink(binding.sFunction, binding.iScriptRef, vecArguments);
    return;
  }
  // The window wrote the arguments, so the method gets all of them (a grid button's name, index,
  // cell data and grid), not just the first.
  if (g_rigworkLuaManager != nullptr)
    g_rigworkLuaManager->pushGenericCallback(
        binding.sFunction, binding.iScriptRef, uint32_t(vecArguments.size()),
        vecArguments.empty() ? nullptr : vecArguments.data(), false, {}, true);
}

void LuaGuiInterface::fireCloseCallback() {
  // A reference of -2 or an empty function name counts as no close binding. The argument list is
  // entirely empty, without even the format header, which is the case queueScript() passes on as a
  // null pointer with size 0.
  if (m_active.closeBinding.iScriptRef != -2 && !m_active.closeBinding.sFunction.empty())
    queueScript(m_active.closeBinding, {});
  // The script has been told of the closing before this point. Marking the window as destroyed
  // means that it cannot be opened again through this interface.
  if (m_bDestroyOnClose) {
    if (m_pWindow && m_pWindow->isOverlapped()) close();
    m_pending.bDestroyed = true;
  }
}

namespace {
// Gives null for an unbound name and otherwise a pointer into the table itself. Callers use it at
// once and do not keep it, as a merge may overwrite the binding behind it.
const LuaGuiInterface::CallbackBinding* findBinding(const LuaGuiInterface::BindingTable& table,
                                                    const std::string& sName) {
  const auto it = table.find(sName);
  return it == table.end() ? nullptr : &it->second;
}
} // namespace

// Reads the active bindings only, so a binding still pending gets no events until the next
// update(). The widget name goes along as the first argument, which lets one script function serve
// several widgets.
void LuaGuiInterface::fireButtonCallback(const std::string& sWidget) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapButton, sWidget))
    queueScript(*pBinding, Arguments().text(sWidget).bytes());
}

void LuaGuiInterface::fireSliderCallback(const std::string& sWidget, int32_t iPosition) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapSlider, sWidget))
    queueScript(*pBinding, Arguments().text(sWidget).integer(iPosition).bytes());
}

void LuaGuiInterface::fireTextChangedCallback(const std::string& sWidget, const std::string& sText) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapTextChanged, sWidget))
    queueScript(*pBinding, Arguments().text(sWidget).text(sText).bytes());
}

void LuaGuiInterface::fireTextAcceptedCallback(const std::string& sWidget, const std::string& sText) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapTextAccepted, sWidget))
    queueScript(*pBinding, Arguments().text(sWidget).text(sText).bytes());
}

void LuaGuiInterface::fireListSelectionCallback(const std::string& sList, const std::string& sItem,
                                                const Json::Value& data) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapListSelection, sList))
    queueScript(*pBinding, Arguments().text(sList).text(sItem).json(data).bytes());
}

void LuaGuiInterface::fireGridButtonCallback(const std::string& sGrid, const std::string& sWidget,
                                             int32_t iIndex, const Json::Value& data) {
  // Serialised once and used for both lookups below, so the grid's own binding and the one for
  // every grid receive the same values. A click can reach both and then queues two script calls.
  // The grid name comes last, which is how a function bound for every grid can tell where the
  // click came from.
  const std::vector<uint8_t> vecArguments =
      Arguments().text(sWidget).integer(iIndex).json(data).text(sGrid).bytes();
  if (!sGrid.empty()) {
    const auto grid = m_active.mapGridButton.find(sGrid);
    if (grid != m_active.mapGridButton.end())
      if (const CallbackBinding* pBinding = findBinding(grid->second, sWidget))
        queueScript(*pBinding, vecArguments);
  }
  const auto every = m_active.mapGridButton.find("");
  if (every != m_active.mapGridButton.end())
    if (const CallbackBinding* pBinding = findBinding(every->second, sWidget))
      queueScript(*pBinding, vecArguments);
}

// The focus flag sits between the cell data and the grid name, so the grid is the fifth value here
// but the fourth for a grid button. Only the exact grid name is looked up.
void LuaGuiInterface::fireGridMouseFocusCallback(const std::string& sGrid, const std::string& sWidget,
                                                 int32_t iIndex, const Json::Value& data, bool bFocus) {
  const auto grid = m_active.mapGridMouseFocus.find(sGrid);
  if (grid == m_active.mapGridMouseFocus.end()) return;
  if (const CallbackBinding* pBinding = findBinding(grid->second, sWidget))
    queueScript(*pBinding,
                Arguments().text(sWidget).integer(iIndex).json(data).boolean(bFocus).text(sGrid).bytes());
}

void LuaGuiInterface::fireGridItemChangedCallback(const std::string& sGrid, int32_t iIndex,
                                                  const Json::Value& data) {
  if (const CallbackBinding* pBinding = findBinding(m_active.mapGridItemChanged, sGrid))
    queueScript(*pBinding, Arguments().text(sGrid).integer(iIndex).json(data).bytes());
}

namespace {
// Merges into the active table and does not replace it: active {A: f, B: g} with pending {A: h}
// becomes {A: h, B: g}. The pending table has to be cleared afterwards, because its bindings are
// moved from.
void mergeTable(LuaGuiInterface::BindingTable& active, LuaGuiInterface::BindingTable& pending) {
  if (pending.empty()) return;
  // A name bound again replaces its active binding: a script that re-binds a button means the
  // new function.
  for (auto& [sName, binding] : pending)
    active[sName] = std::move(binding);
  pending.clear();
}
// Merges grid by grid, so binding one widget of a grid again keeps the grid's other bindings. A
// grid not yet known gets its table created by the index operator.
void mergeGrid(LuaGuiInterface::GridBindingTable& active, LuaGuiInterface::GridBindingTable& pending) {
  if (pending.empty()) return;
  for (auto& [sGrid, table] : pending)
    mergeTable(active[sGrid], table);
  pending.clear();
}
} // namespace

// The close binding and the destroyed flag are single values and are copied every time, so the
// pending side keeps its current state. The tables hold only what is new since the last call and
// are emptied by the merge.
void LuaGuiInterface::update() {
  m_active.closeBinding = m_pending.closeBinding;
  m_active.bDestroyed = m_pending.bDestroyed;
  mergeTable(m_active.mapButton, m_pending.mapButton);
  mergeTable(m_active.mapSlider, m_pending.mapSlider);
  mergeTable(m_active.mapTextChanged, m_pending.mapTextChanged);
  mergeTable(m_active.mapTextAccepted, m_pending.mapTextAccepted);
  mergeGrid(m_active.mapGridButton, m_pending.mapGridButton);
  mergeGrid(m_active.mapGridMouseFocus, m_pending.mapGridMouseFocus);
  mergeTable(m_active.mapGridItemChanged, m_pending.mapGridItemChanged);
  mergeTable(m_active.mapListSelection, m_pending.mapListSelection);
  // Runs after the merge, so that an event raised by one of the queued commands already finds the
  // bindings made before this update.
  GuiInterface::update();
  // Taken last, so the mirrored state includes any open or close that has just run. Without a
  // window it is false.
  m_active.bActiveMirror = m_pWindow && m_pWindow->isActive();
}
