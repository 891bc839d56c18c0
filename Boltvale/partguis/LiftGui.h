#pragma once
// The window a player gets when using the lift the player owns: a shell around two windows never
// shown together, the blueprint export window (shown when the lift carries a creation: it saves
// the creation as a blueprint or removes it) and the blueprint import window (shown when the lift
// is empty: it lists blueprints to import onto the lift). It decides which of the two opens,
// forwards the frame and key events to the shown one and remembers for each lift the blueprint its
// creation came from.
// Main thread only.
#include "Boltvale/partguis/BlueprintGuis.h"
#include "gui/GuiBase.h"

#include <cstdint>
#include <map>
#include <memory>

class Lift;
class UgcBase;

class LiftGui : public GuiBase {
public:
  static constexpr int32_t kIconSize = 128;

  LiftGui();
  ~LiftGui() override;
  // Builds both inner windows, hidden.
  void initialize() override;
  void shutdown() override;
  void update(float fDt) override;
  void focusSearchField() override;

  // Refused (nothing shows) while the local character is downed or the local player owns no lift;
  // the export window for the owned lift when it carries a body, else the import window.
  bool open() override;
  // Hides the shown inner window (the export window stays while a save is pending).
  bool close() override;
  bool isActive() const override { return m_bExportShown || m_bImportShown; }
  // By the key's action: Use and Cancel close the window, Inventory and Handbook close it through
  // the GUI manager (the inventory and handbook windows are not built yet; while a save is pending
  // they are swallowed, as the export window stays), Logbook is not the window's; every other key is.
  bool onKeyEvent(const InputEvent& event) override;
  // The import window has a search box.
  bool hasSearchField() const override { return m_bImportShown; }
  bool closesWhenDowned() const override { return true; }

  // A completed save: the window shows the import window with the lift's blueprint.
  void switchToImport();
  // Links a lift (by identity) to the blueprint its creation came from or was saved to; an empty
  // pointer unlinks it. Links outlive the window's openings.
  void setLiftBlueprint(const std::shared_ptr<Lift>& pLift, std::shared_ptr<UgcBase> pContent);
  // The blueprint linked to the lift; empty when none.
  std::shared_ptr<UgcBase> getLiftBlueprint(const std::shared_ptr<Lift>& pLift) const;
  // A lift that went takes its link with it.
  void removeLiftEntries(const std::shared_ptr<Lift>& pLift);
  size_t getLiftEntryCount() const { return m_mapLiftBlueprints.size(); }

  // The import window's Import action on its selected blueprint: the blueprint becomes the pending import,
  // its creation is asked for on the owned lift (requestImport) and the window closes, whether or not
  // anything was sent. False, doing nothing, without a blueprint.
  bool importBlueprint(const std::shared_ptr<UgcBase>& pContent);
  // Logs "Importing creation: " with the blueprint's path and reads its file; when the file has
  // text and the local player owns a lift that carries nothing, queues the text for the host
  // (message 45) and plays "Blueprint - Build". True when it was queued; a text the host would
  // refuse is neither queued nor heard.
  bool requestImport(const UgcBase& content);

  // The import view's last import: the blueprint asked for, which the lift the host places next
  // takes as its link.
  void setPendingImport(std::shared_ptr<UgcBase> pContent) { m_pPendingImport = std::move(pContent); }
  // Hands the pending import over and empties it.
  std::shared_ptr<UgcBase> takePendingImport() { return std::move(m_pPendingImport); }
  const std::shared_ptr<UgcBase>& getPendingImport() const { return m_pPendingImport; }

  bool isExportShown() const { return m_bExportShown; }
  bool isImportShown() const { return m_bImportShown; }
  // The lift the window was opened for; -1 while closed.
  int64_t getOpenLiftId() const;
  // What the shown inner window was opened with: the export window's blueprint (the lift's link).
  const std::shared_ptr<UgcBase>& getShownBlueprint() const { return m_pShownBlueprint; }
  // The host's blueprint text for an export request (message 46).
  void onBlueprintReceived(const std::string& sText) { m_export.onBlueprintReceived(sText); }

  ExportGui& getExportGui() { return m_export; }
  ImportGui& getImportGui() { return m_import; }

private:
  bool isSavePending() const { return m_export.isSavePending(); }
  void showInner();

  ExportGui m_export;
  ImportGui m_import;

  bool m_bExportShown = false;
  bool m_bImportShown = false;
  std::weak_ptr<Lift> m_pOpenLift;
  std::shared_ptr<UgcBase> m_pShownBlueprint;
  std::shared_ptr<UgcBase> m_pPendingImport;
  // Keyed by the lift's identity, so that a later lift never takes an earlier one's link; a lift's
  // entry goes with it.
  std::map<std::weak_ptr<Lift>, std::shared_ptr<UgcBase>, std::owner_less<std::weak_ptr<Lift>>>
      m_mapLiftBlueprints;
};
