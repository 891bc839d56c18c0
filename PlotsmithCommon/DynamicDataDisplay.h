#pragma once
// What a data-valued entity parameter describes, shown in the 3D view at its owner entity: when
// the document's template says it is a track ("display" : "track" in its "template" meta), the
// element that holds the view's first selected row is drawn as a line path through its keyframes'
// positions, placed by the owner's transform. Main (editor) thread only.
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/math/Transform.h"

#include <MyGUI_Delegate.h>

#include <string>
#include <vector>

class DynamicDataView;
class LineBatch;
class TextureResource;

namespace DynamicData {
class Value;
}

namespace plotsmith {

class DynamicDataDisplay : public MyGUI::delegates::IDelegateUnlink {
public:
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

  // Rebuilds the lines from the view's document and selection; the owner calls it while dirty.
  void refresh();
  // Drops the lines and leaves the view; the owner calls it before it lets the display go.
  void clear();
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
  LineBatch* m_pLineBatch = nullptr;

private:
  void detachView();
  void destroyLineBatch();
  void onViewShutdown(DynamicDataView* pView);
  void onViewDataChanged(DynamicDataView* pView);
  void onViewSelectionChanged(DynamicDataView* pView);

  TextureResource* m_pTexture = nullptr;
};

} // namespace plotsmith
