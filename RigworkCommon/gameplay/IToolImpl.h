#pragma once
// What the tool manager drives of the implementation that runs a tool on this machine (the game's
// client tools derive from it). The manager makes one for a tool while the tool's owner has a
// character, binds it with initialize, runs its three per-frame passes, hands it equip changes and
// tool events, and ends it with onDestroy before it lets go of it. Main thread, or the game
// instance's task while the main thread waits for it.
#include <cstdint>
#include <memory>
#include <string>

class Tool;

class IToolImpl {
public:
  virtual ~IToolImpl() = default;
  // Once, right after the manager made the implementation for the tool.
  virtual void initialize(const std::shared_ptr<Tool>& pTool) = 0;
  // Before the manager drops it: bUnloadOnly is true when the owner lost its character or the
  // game closes, false when the tool itself is destroyed.
  virtual void onDestroy(bool bUnloadOnly) = 0;
  // The three per-frame passes, in this order (ToolManagerBase::update, updateImplementations and
  // finishImplementations).
  virtual void tick(float fDt) = 0;
  virtual void update(float fDt) = 0;
  virtual void render() = 0;
  // "equip", "unequip" or a tool event's name; bFromServer is false for a silent, local-only
  // change. True when the implementation took the action.
  virtual bool onAction(const std::string& sName, bool bFromServer) = 0;
  virtual bool isEquipped() const = 0;
  // The script instance that drives a scripted tool: -2 until it exists (and for every other
  // kind). The tool script type sets it when the script manager has made the instance.
  virtual int32_t getScriptReference() const { return -2; }
  virtual void setScriptReference(int32_t /*iScriptRef*/) {}
};
