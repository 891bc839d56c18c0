#pragma once
// A tool driven by a script class (its definition's "script": "file", "class", "data"): the tool's
// script instance is made through the script manager when the tool gets this implementation, and
// the tool's operations become the class's client callbacks: "client_onEquip" and
// "client_onUnequip" queued, "client_onEquippedUpdate", "client_onToggle", "client_onReload" and
// "client_canEquip" called at once and their answers read. A callback the class does not define
// is never called; while the tool is gone or destroyed none is. Main thread, or the game
// instance's task while the main thread waits for it.
#include "Boltvale/player/ClientTool.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <string>

class ToolManagerBase;

class LuaTool : public ClientTool {
public:
  LuaTool(std::string sFile, std::string sClassName, Json::Value data);
  ~LuaTool() override = default;

  // Reads which callbacks the class defines and asks the script manager for the instance (script
  // type tool, the tool's id, no world); the script data of the tool's two client channels is
  // delivered again to the new instance.
  void initialize(const std::shared_ptr<Tool>& pTool) override;
  // "client_onDestroy" for a made instance; the tool's stored script data goes with a destroyed
  // tool on the host.
  void onDestroy(bool bUnloadOnly) override;
  // An "equip" that came before the instance reaches it now.
  void tick(float fDt) override;
  // "equip" and "unequip" reach the script (queued); never taken (false).
  bool onAction(const std::string& sName, bool bFromServer) override;
  int32_t getScriptReference() const override { return m_iScriptRef; }
  void setScriptReference(int32_t iScriptRef) override { m_iScriptRef = iScriptRef; }
  bool hasScript() const { return m_iScriptRef != -2; }

  // While the script was told "equip": its two answers, each true unless the script said false
  // (also when the call failed); {false, false} otherwise.
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;
  // The script's answer (true unless it said false); false when it has no such callback or the
  // call failed.
  bool onToggle(bool bBackwards) override;
  bool onReload() override;
  // True unless the script answers false.
  bool canEquip() override;
  // "client_equipWhileSeated", queued by name.
  void equipWhileSeated() override;

  const std::string& getFile() const { return m_sFile; }
  const std::string& getClassName() const { return m_sClassName; }
  const Json::Value& getData() const { return m_data; }
  bool isScriptEquipped() const { return m_bScriptEquipped; }
  bool hasCallback(const char* szName) const { return classHasCallback(m_class, szName); }

private:
  // The callback is defined and the tool is alive (known, not being destroyed).
  bool isLive(const char* szCallback) const;
  void queue(const char* szCallback, bool bFromServer);
  bool ask(const char* szCallback, const void* pArgs, uint32_t uSize, bool bDefault, bool bFailed);

  std::string m_sFile;
  std::string m_sClassName;
  Json::Value m_data;
  ToolScriptClass m_class;
  int32_t m_iScriptRef = -2;
  bool m_bPendingEquip = false;
  bool m_bPendingEquipFromServer = false;
  bool m_bScriptEquipped = false;
};

// Every tool definition with a "script" member (an object) makes its tools LuaTools of that
// script's "file", "class" (each the empty text when missing) and "data" (null when missing).
// Run once the tool sets are loaded; answers how many kinds it registered.
size_t registerScriptedTools(ToolManagerBase& tools);
