#pragma once
// The live tools of a game by id. The least tool manager so far: tools are registered when they
// are created or arrive, looked up by id and taken out again, and the local player's tools whose
// data changed wait for the request flush. Main thread only, no locks.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BitStream;
class BlobDataManager;
class Character;
class IToolImpl;
class IToolNetworkData;
class Tool;
struct InventoryEntry; // shape/ShapeManager.h

// A tool kind as its tool set file gave it.
struct ToolDefinition {
  Uuid uuid;
  Uuid contentUuid;
  int32_t iModIndex = 0;
  Json::Value element; // the tool's object in the file
  uint32_t uRoot = 0;  // the data-root flag of the file's path
};

class ToolManagerBase {
public:
  ToolManagerBase();
  virtual ~ToolManagerBase();
  ToolManagerBase(const ToolManagerBase&) = delete;
  ToolManagerBase& operator=(const ToolManagerBase&) = delete;

  // A tool whose id is already registered is reported and keeps the first one; false then.
  bool addTool(std::shared_ptr<Tool> pTool);
  // Empty when no tool has the id or its destruction was requested.
  std::shared_ptr<Tool> getToolById(int32_t iId) const;
  // The tool an item names: its instance id's tool when the item's uuid is a tool kind; empty for
  // any other item.
  std::shared_ptr<Tool> getTool(const Uuid& uidItem, int32_t iInstanceId) const;
  // The tool of an id, through destroyTool; an id without a tool is reported.
  void removeTool(int32_t iId);
  // Ends the tool's implementation (its owner still has a character), logs the destruction and
  // takes the tool out; a tool that is not registered is reported.
  void destroyTool(const std::shared_ptr<Tool>& pTool);
  // Every implementation is ended as if its owner had left, then every tool is let go.
  void releaseTools();
  // After the tool sets are loaded: tools whose kind no definition names (a save or content of a
  // mod no longer installed) are taken out; answers how many.
  size_t dropUndefinedTools();
  // The first tool of a kind that a player owns (lowest id first); empty when none.
  std::shared_ptr<Tool> findPlayerTool(const Uuid& uidTool, int32_t iPlayerId) const;
  // Once a logic tick: on the host every tool is queued for every user; a tool whose data changed
  // here is queued for the host (queueToolData); a tool whose destruction
  // was requested goes through destroyTool; a tool whose owner has a character gets its
  // implementation, one whose owner has none (or that has no owner) loses it.
  void tick();

  // Hands an action ("equip", "unequip", received tool data) to the implementation of a live tool,
  // made first when the tool has none; nothing for an id without a live tool or a kind without a
  // client tool here.
  void sendToolAction(int32_t iToolId, const std::string& sText, bool bFlag);

  // The tool events a tool sends to every machine travel on this generic data channel, keyed by
  // the tool id (4 bytes), the event's name as the value.
  static const Uuid kToolEventChannel;
  // Events longer than this are refused: a name, not a payload.
  static constexpr uint32_t kMaxToolEventBytes = 256;
  // Once a frame: every implementation's tick pass, then the tool events received on the generic
  // data channel go to their tools (sendToolAction, flag true). The host first publishes again
  // each event a client sent for a tool that client's player owns (world 0xFFFE, networked and
  // transient), which reaches every machine, the host's own receive queue included; an event for
  // a tool of another player, of an unknown tool or too long is logged and dropped.
  void update(float fDt);
  // The manager whose channel update reads; the generic data manager when none is set.
  void setToolEventSource(BlobDataManager* pManager) { m_pEventSource = pManager; }
  // Once a frame after update: every implementation's update pass, then its render pass.
  void updateImplementations(float fDt);
  void finishImplementations();

  // A character's graphics are built with its held item: a tool it may use is equipped silently.
  void onCharacterEquip(Character& character, int32_t iIndex);
  // A character goes while it holds a live tool: the tool is unequipped silently.
  void onCharacterUnequip(Character& character);
  // The character's held item changed: the previous tool is unequipped and the new one equipped
  // (the character's first equip silently). False when the character may not use the item (the
  // change waits), true once handled.
  bool onHeldItemChanged(Character& character, int32_t iIndex);
  // Whether the character may hold the item here (the game's check; every item by default).
  virtual bool canUseItem(Character& character, const Uuid& uidItem, int32_t iInstanceId, int32_t iIndex) {
    (void)character, (void)uidItem, (void)iInstanceId, (void)iIndex;
    return true;
  }

  // The player's tool that places and lifts creations in the game mode: the survival or challenge
  // kind where the mode has one and the player owns it, else the creative kind.
  std::shared_ptr<Tool> getModeTool(int32_t iPlayerId) const;
  // The game mode the tools serve (getModeTool).
  void setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }
  // The four kinds the local player's item handling treats apart from the other tools.
  static bool isListedTool(const Uuid& uidItem);
  // The tool's implementation, made for its kind on first use and kept by the tool; empty for a
  // kind that has no client tool here.
  // A new one is bound to the tool (IToolImpl::initialize).
  std::shared_ptr<IToolImpl> getToolImplementation(const std::shared_ptr<Tool>& pTool) const;

  // The client tool that drives a kind of tool on this machine, made for each tool of the kind.
  using ClientToolFactory = std::function<std::shared_ptr<IToolImpl>()>;
  void registerToolFactory(const Uuid& uidTool, ClientToolFactory factory);
  // Empty for a kind of tool that has no client tool here.
  std::shared_ptr<IToolImpl> createToolForUuid(const Uuid& uidTool) const;
  // The kind a tool definition names: "script" when its "script" member is not null, else the
  // first of "connect", "sledgehammer", "lift", "paint", "handbook" and "weld" it holds not null;
  // empty for a definition of none of them (or not an object).
  static std::string_view kindOf(const Json::Value& element);
  // The factory for every defined tool of the kind (kindOf); answers how many kinds it took (none
  // for the empty kind).
  size_t registerKindFactory(std::string_view kind, const ClientToolFactory& factory);

  // The data a kind of tool replicates besides its owner, made for each tool of the kind when it is
  // created or read; kinds without one replicate only their owner.
  using ToolDataFactory = std::function<std::unique_ptr<IToolNetworkData>()>;
  void registerToolDataFactory(const Uuid& uidTool, ToolDataFactory factory);
  std::unique_ptr<IToolNetworkData> createToolNetworkData(const Uuid& uidTool) const;

  // The local player's tools whose own data changed and must reach the host (message 53). A tool
  // queued again before the next send goes once, with its data as it is then.
  void queueToolData(int32_t iToolId);
  bool hasQueuedToolData() const { return !m_deqDirtyTools.empty(); }
  // Takes the oldest queued tool; when it still exists and has data, writes its id (32 bits) and
  // its data, clears the data's dirty flag and answers true. A tool gone since it was queued writes
  // nothing (false).
  bool writeNextToolData(BitStream& stream);

  // Host only: a new tool of a defined kind for a player (id of kind 9, owner set, marked changed,
  // its kind's data attached, registered). Empty, with an error line, on a client or for a uuid that is not a
  // tool kind.
  std::shared_ptr<Tool> createTool(const Uuid& uidToolType, int32_t iPlayerId);
  // Host, when a player is created: the tools of the game mode (and custom game kind), then one of
  // every kind whose definition names "autoTool", all owned by the player and in no container.
  void createDefaultTools(int32_t iPlayerId, uint32_t uGameMode);

  // The tool sets of the data roots asked for, once: "$GAME_DATA/Tools/toolsets.json",
  // "$CHALLENGE_DATA/Tools/toolsets.json", "$SURVIVAL_DATA/Tools/toolsets.json" in that order, each
  // a tool set list of mod index 0, then the tool set list of every content the game installed that has one,
  // numbered from 1 in list order as its mod index. True in the call that loaded them, false once
  // loaded.
  bool loadToolSets(bool bGame, bool bChallenge, bool bSurvival);
  bool areToolSetsLoaded() const { return m_bToolSetsLoaded; }
  // A tool set list: each string of its "toolSetList" is a tool set file; any other element is
  // logged and skipped. A missing or malformed list is logged and loads nothing.
  void loadToolSetList(const std::string& sPath, int32_t iModIndex);
  // A tool set file: every element of its "toolList" whose "uuid" is a well-formed uuid becomes a
  // definition (a later one of the same uuid wins); any other is logged and skipped.
  void loadToolSet(const std::string& sPath, int32_t iModIndex);
  bool isTool(const Uuid& uuid) const { return m_mapDefinitions.count(uuid) != 0; }
  // The definition's "autoTool" as a boolean (a number is true when not 0); false without one.
  bool isAutoTool(const Uuid& uuid) const;
  // The model an item window shows of the tool: its "previewRenderable" (a ".rend" path), empty
  // for a uuid that is no tool or names none; and the way it is turned there, "previewRotation"
  // (a 3 x 3 matrix by rows), the identity without one (or with one that is no such matrix,
  // logged).
  std::string getPreviewRenderable(const Uuid& uuid) const;
  Quat getPreviewRotation(const Uuid& uuid) const;

  // Tool kinds by uuid; a later definition of a uuid replaces the earlier one.
  void addToolDefinition(ToolDefinition definition);
  const ToolDefinition* findToolDefinition(const Uuid& uuid) const;
  // Every defined tool kind, in uuid order.
  const std::map<Uuid, ToolDefinition>& getToolDefinitions() const { return m_mapDefinitions; }
  // One inventory entry per tool kind, in the definitions' order, numbered from 0: shown unless
  // "autoTool" is true or "showInInventory" false, and in the menu-creation game mode (8) not the
  // connect or handbook tools; the sort key is the number within 30 bits (tools list before every
  // shape), the extra value the mod index.
  std::vector<InventoryEntry> getInventoryToolEntries(uint32_t uGameMode) const;

private:
  // Ends the tool's implementation, when it has one (onDestroy with bUnloadOnly), and drops it.
  void dropImplementation(Tool& tool, bool bUnloadOnly);
  // The tool of a character's held item or previous held item; empty for any other item.
  std::shared_ptr<Tool> heldTool(const Uuid& uidItem, int32_t iInstanceId) const;
  // The host's republishing of the events clients sent.
  void republishToolEvents(BlobDataManager& manager);

  std::map<Uuid, ToolDefinition> m_mapDefinitions;
  std::unordered_map<int32_t, std::shared_ptr<Tool>> m_mapTools;
  std::deque<int32_t> m_deqDirtyTools;
  std::unordered_set<int32_t> m_setDirtyTools;
  std::unordered_map<Uuid, ClientToolFactory> m_mapFactories;
  std::unordered_map<Uuid, ToolDataFactory> m_mapDataFactories;
  BlobDataManager* m_pEventSource = nullptr;
  bool m_bToolSetsLoaded = false;
  uint32_t m_uGameMode = 0;
};

extern ToolManagerBase* g_rigworkToolManager;
