#pragma once
// The named, typed values a tile author sets on nodes, harvestables and kinematics: the definition
// lists of their descriptions ("params", "optionalParams"), the parameter interface, its factory,
// the three plain kinds, and the parameter block, the stored form (one Lua table in the script
// serialiser's format) that the entity records carry. Main (editor) thread; a save's cell tasks
// serialise each parameter from one task only.
#include "PlotsmithCommon/EntityTypeI.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitStream;
class WidgetLayout;

namespace plotsmith {

enum class ParamType : int32_t {
  Bool = 1,
  String = 2,
  Float = 3,
  Connections = 4,
  Effect = 5,
  Track = 6,
};

// The name in a definition's "type" member, or null for a number of no kind.
const char* paramTypeName(ParamType eType);

struct ParamDefinition {
  std::string name;
  ParamType type = ParamType::Bool;
  // Null when the definition gave none or one of the wrong JSON type.
  Json::Value defaultValue;
};

struct IParam {
  std::string name;
  ParamType type = ParamType::Bool;
  Json::Value defaultValue;

  virtual ~IParam();
  // The parameter's rows in the properties panel; owner is the entity it belongs to.
  virtual void drawProperties(WidgetLayout& /*layout*/, const Entity& /*owner*/) {}
  virtual void update(float /*fDt*/) {}
  // A new, independent parameter of the same value; empty for kinds that are carried over instead.
  virtual std::shared_ptr<IParam> clone() const { return nullptr; }
  // The value, its type tag first.
  virtual void serialize(BitStream& stream, bool bOnlyExistingTargets) const = 0;
  // The value after its type tag; false when the stream ends early.
  virtual bool deserialize(BitStream& stream) = 0;
  virtual void applyDefault(const Json::Value& /*value*/) {}
};

using ParamList = std::vector<std::shared_ptr<IParam>>;

// One of the plain kinds: a bool, a string or a float.
template <typename T> struct SimpleParam : IParam {
  T value{};

  void drawProperties(WidgetLayout& layout, const Entity& owner) override;
  std::shared_ptr<IParam> clone() const override;
  void serialize(BitStream& stream, bool bOnlyExistingTargets) const override;
  bool deserialize(BitStream& stream) override;
  void applyDefault(const Json::Value& value) override;
};

// The accepted definitions of a "params" or "optionalParams" member (null: none, silently);
// refused entries are logged and leave no gap.
std::vector<ParamDefinition> parseParamDefinitions(const Json::Value& list);
// A parameter of the kind with the default applied; empty (logged) for a kind of no number or a
// structured kind under another name than its own.
std::shared_ptr<IParam> createParam(const std::string& sName, ParamType eType,
                                    const Json::Value& defaultValue);
// An empty parameter fit to read a stored value of the tag under the name; empty when none fits.
std::shared_ptr<IParam> createParamForStoredValue(const std::string& sName, uint8_t uTag);

// The block of a parameter list: nothing for no parameters, else "LUA", version 1 and one table
// of name and value pairs in list order.
void writeParamBlock(BitStream& stream, const ParamList& params, bool bOnlyExistingTargets);
// The block's bytes (empty for no parameters).
std::vector<uint8_t> paramBlockBytes(const ParamList& params, bool bOnlyExistingTargets);
// The parameters of a block in stored order; empty when it holds none or an entry cannot be read.
// pDamaged (when given) tells a block that breaks its layout (the record holding it is refused)
// from one that names a parameter of no kind (read as no parameters).
ParamList readParamBlock(BitStream& stream, bool* pDamaged = nullptr);

} // namespace plotsmith
