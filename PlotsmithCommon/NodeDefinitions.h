#pragma once
// What a tile's nodes are: the node definitions read from the node lists, and the choice of a
// definition for a node by its tags. A definition gives a node its name, its look in the editor
// (renderable, icon, colours, gizmo), the tags that identify it (the first required one is its
// primary tag), the parameters it carries and its placement rules. The node kind owns one
// catalogue, read once when it is made. Main (editor) thread only.
#include "PlotsmithCommon/EntityParams.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}
namespace rend {
class Renderable;
}
class BufferResource;
class UgcBase;

namespace plotsmith {

struct NodeDesc {
  // The node list it came from, as listed (not resolved).
  std::string sSourceList;
  std::string sName;
  std::string sRenderable;
  std::string sIcon;
  // The visualisation colour, red, green, blue, alpha.
  std::array<float, 4> color{};
  std::vector<std::string> vecTags;
  std::vector<std::string> vecOptionalTags;
  std::vector<ParamDefinition> vecParams;
  std::vector<ParamDefinition> vecOptionalParams;
  uint8_t uScaleFlags = 1;
  // Not 0: every node of the definition is drawn with this uniform scale.
  float fScale = 0.0f;
  Vec3 billboardColor{1.0f};
  bool bUseUnitBounds = false;
  bool bInitYUp = true;
  bool bMoveByGrid = false;
  Vec3 vInitScale{0.0f};
  uint32_t uGizmo = 0;
  std::shared_ptr<rend::Renderable> pRenderable;
  // The "CB_VISUALIZATION_COLOR" buffer of the colour, while the definition is visualised.
  BufferResource* pColorBuffer = nullptr;
  Aabb bounds;
  Uuid contentUuid;
};

class NodeCatalogue {
public:
  static constexpr const char* kGameNodeList = "$GAME_DATA/Nodes/nodelist.json";
  static constexpr const char* kSurvivalNodeList = "$SURVIVAL_DATA/Nodes/nodelist.json";
  static constexpr const char* kDefaultRenderable = "$GAME_DATA/Nodes/Renderable/node_cube.rend";

  NodeCatalogue();
  // Releases the definitions' colour buffers.
  ~NodeCatalogue();
  NodeCatalogue(const NodeCatalogue&) = delete;
  NodeCatalogue& operator=(const NodeCatalogue&) = delete;

  // The lists to read, by the active content (the running content when none is given). The game's
  // lists, when bGameLists: without active content the game's; with a custom game those of its
  // base content (creative: the game's; survival: the game's, then survival's; none: none); any
  // other active content gives none. Then, when bContentLists, a custom game's own node set.
  static std::vector<std::string> listPaths(bool bGameLists, bool bContentLists);
  static std::vector<std::string> listPaths(bool bGameLists, bool bContentLists, const UgcBase* pActive);
  // Appends the definitions of each list in order; a list that is missing or not JSON adds none.
  void readLists(const std::vector<std::string>& vecPaths);
  // The definition of a node with the tags: the first whose primary tag the node has, else the one
  // matching most required tags (then most optional ones; the earlier on a tie), else the default.
  const NodeDesc& find(const std::vector<std::string>& vecTags) const;
  const std::vector<std::unique_ptr<NodeDesc>>& getDescs() const { return m_vecDescs; }
  // Given to nodes whose tags no definition has.
  const NodeDesc& getDefault() const { return m_default; }

private:
  void readList(const std::string& sPath);
  std::unique_ptr<NodeDesc> readDesc(const Json::Value& element, const std::string& sPath,
                                     const Uuid& contentUuid) const;

  std::vector<std::unique_ptr<NodeDesc>> m_vecDescs;
  NodeDesc m_default;
};

// A "tags" or "optionalTags" list: strings in order, each once; what is not a non-empty new string
// is left out with a logged error ("Must be array type" for a value that is no list).
std::vector<std::string> readNodeTagList(const Json::Value& value);

} // namespace plotsmith
