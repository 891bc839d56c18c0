#pragma once
// What a data-valued entity parameter describes, shown in the 3D view at its owner entity: when
// the document's template says it is a track ("display" : "track" in its "template" meta), the
// element that holds the view's first selected row is drawn as a line path through its keyframes'
// positions, placed by the owner's transform, and every object inside it whose template meta has
// a "displayTransform" stands in the scene as a selector entity: moving, deleting or duplicating
// one writes into the document, and the selections of the view and the scene follow each other.
// Main (editor) thread only.
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "core/math/Transform.h"

#include <MyGUI_Delegate.h>

#include <map>
#include <string>
#include <vector>

class DynamicDataView;
class LineBatch;
class TextureResource;

namespace DynamicData {
class Value;
}

namespace plotsmith {

class Entities;

class DynamicDataDisplay : public MyGUI::delegates::IDelegateUnlink {
public:
  using DisplayEntry = GenericDynamicDataWindow::DisplayEntry;
  static constexpr uint64_t kNoMember = GenericDynamicDataWindow::kNoMember;

  // One drawn line: start, end, colour 0xRRGGBBAA.
  struct Line {
    Vec3 start;
    Vec3 end;
    uint32_t uColour;
  };
  static constexpr uint32_t kStraightColour = 0x00CC00FF;
  static constexpr uint32_t kCurveColour = 0x0080FFFF;
  static constexpr int kMaxCurveLines = 64;

  DynamicDataDisplay();
  ~DynamicDataDisplay() override;
  DynamicDataDisplay(const DynamicDataDisplay&) = delete;
  DynamicDataDisplay& operator=(const DynamicDataDisplay&) = delete;

  // Rebuilds the lines and the entities from the view's document and keeps the selections in
  // step; the owner calls it while dirty.
  void refresh();
  // Drops the lines, leaves the view and destroys the entities; the owner calls it before it lets
  // the display go.
  void clear();
  // Makes or moves the entity of the member at the path key; none when the member gets none.
  Entity syncDisplayEntity(uint64_t uMemberKey);
  // Draws the element's "track" keyframes; whether any line was drawn.
  bool drawTrack(const DynamicData::Value& element);
  // The lines of an element's keyframes (more than one needed), moved by the matrix.
  static std::vector<Line> collectTrackLines(const DynamicData::Value& element, const Mat4& matrix);

  // Binds the display to the view that edits the document (null: none); a new view marks it dirty.
  void attachView(DynamicDataView* pView);
  // Binds the display to its owner; another owner than before marks it dirty.
  void setOwner(const Entity& owner);
  // Takes the owner's world transform when it moved, then refreshes when dirty.
  void update();

  DynamicDataView* m_pView = nullptr;
  Entity m_ownerEntity;
  Transform m_displayTransform;
  bool m_bDirty = false;
  bool m_bSelectionChanged = false;
  bool m_bEntitySelectionChanged = false;
  std::string m_strDisplayName = "Param Display";
  std::map<uint64_t, DisplayEntry> m_mapDisplayEntries;
  LineBatch* m_pLineBatch = nullptr;

private:
  // The editor's entity manager (null without one); a later manager than before drops the entries.
  Entities* entities();
  bool entityAlive(const Entity& entity);
  // The site of the display's entities: the view's document, the owner's transform, and the
  // callbacks and owner of its selectors.
  GenericDynamicDataWindow::DisplaySite displaySite(Entities& entities,
                                                    const DynamicData::Document& document);
  void syncSelection(Entities& entities);
  void destroyEntities();
  void takeOutOfSelection(Entities& entities, const Entity& entity);
  void onEntityMoved(uint64_t uKey, const Transform& transform);
  void onEntityDestroyed(uint64_t uKey, bool bByUser);
  bool onEntityDuplicate(uint64_t uKey, Entity& result);
  void detachView();
  void destroyLineBatch();
  void onViewShutdown(DynamicDataView* pView);
  void onViewDataChanged(DynamicDataView* pView);
  void onViewSelectionChanged(DynamicDataView* pView);

  TextureResource* m_pTexture = nullptr;
  Entities* m_pEntityOwner = nullptr;
};

} // namespace plotsmith
