/*
 * Walks a list of bodies once and writes them as a blueprint document, either into a jsoncpp value
 * or straight into compact text, and packs and unpacks such text with LZ4. writeDocument drives
 * the walk through templates that take either sink. Writing the bodies fills a DocumentState with
 * shape indices, joints, groups and content packs, and the later sections are written from it, so
 * the bodies must come first. exportToJson and writeText differ only in the sink, in who opens the
 * outermost object and in how they treat an empty list. Since the text sink can't take anything
 * back, each writer finds out whether a section has content before it emits the key.
 */
#include "request/CreationExporter.h"

#include "body/BodyHooks.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/math/Transform.h"
#include "creation/BlueprintUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <lz4.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace {
// Content packs and their shapes are listed in uuid byte order.
struct UuidByteLess {
  bool operator()(const Uuid& a, const Uuid& b) const { return a.m_arrBytes < b.m_arrBytes; }
};

// The document walk below feeds one of two sinks: jsoncpp values for callers that edit the
// document, or the compact text directly. The walk emits every object's keys in the byte order
// jsoncpp's writer sorts them into, so the text sink gives the very bytes that writing the value
// sink's document would, without building and freeing a value tree of ten objects per shape.

class ValueSink {
public:
  // The root stays at the bottom of the stack and is never opened by the walk: a null root becomes
  // an object when its first key is set.
  explicit ValueSink(Json::Value& root) { m_vecStack.push_back(&root); }
  // Only the pointer is kept, so the text must live until the next value is written; the walk
  // passes string literals.
  void key(const char* szKey) { m_szKey = szKey; }
  void beginObject() { push(Json::objectValue); }
  void beginArray() { push(Json::arrayValue); }
  void end() { m_vecStack.pop_back(); }
  void null() { slot() = Json::Value(); }
  void value(int32_t i) { slot() = i; }
  void value(uint32_t u) { slot() = u; }
  void value(uint64_t u) { slot() = Json::UInt64(u); }
  void value(double d) { slot() = d; }
  // Only texts that need no escaping (uuids, colours, keys of our own).
  void plainText(const std::string& s) { slot() = s; }
  template <class Fill> void filledSubtree(Fill&& fill) { fill(slot()); }
  void subtree(const Json::Value& value) { slot() = value; }

private:
  // The new container goes on the stack, so following values land inside it until end(). Its
  // parent gets no new members meanwhile, which keeps the stored pointer good.
  void push(Json::ValueType type) {
    Json::Value& s = slot();
    s = Json::Value(type);
    m_vecStack.push_back(&s);
  }
  // Gives the place for the next value: a new element in an array, or the member under the last
  // key in an object. In an array every call appends, so it must be called exactly once per value.
  Json::Value& slot() {
    Json::Value& top = *m_vecStack.back();
    return top.isArray() ? top.append(Json::Value()) : top[m_szKey];
  }
  std::vector<Json::Value*> m_vecStack;
  const char* m_szKey = "";
};

// Builds the text by appending only. Two parallel stacks hold, for each open container, its
// closing character and whether it is still empty; separate() uses the latter to place the commas.
class TextSink {
public:
  explicit TextSink(std::string& sOut) : m_sOut(sOut) {}
  void key(const char* szKey) {
    separate();
    m_sOut += '"';
    m_sOut += szKey;
    m_sOut += "\":";
    m_bAfterKey = true;
  }
  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  void end() {
    m_sOut += m_vecClosers.back();
    m_vecClosers.pop_back();
    m_vecFirst.pop_back();
  }
  void null() { raw("null"); }
  void value(int32_t i) { number(i); }
  void value(uint32_t u) { number(u); }
  void value(uint64_t u) { number(u); }
  void value(double d) { raw(Json::valueToString(d)); }
  void plainText(const std::string& s) {
    separate();
    m_sOut += '"';
    m_sOut += s;
    m_sOut += '"';
  }
  // The callback needs a real jsoncpp value to fill, so a temporary one is built here and then
  // written as text.
  template <class Fill> void filledSubtree(Fill&& fill) {
    Json::Value value;
    fill(value);
    subtree(value);
  }
  // The rare parts that hold outside text or come from other code are written by jsoncpp itself.
  void subtree(const Json::Value& value) {
    if (!m_pWriter) {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "";
      builder["emitUTF8"] = true;
      m_pWriter.reset(builder.newStreamWriter());
    }
    separate();
    // Emptied first, or the text of the previous subtree would be written again.
    m_stream.str(std::string());
    m_pWriter->write(value, &m_stream);
    m_sOut += m_stream.str();
  }

private:
  // Runs before each key and each value and puts a comma where one is due. For {"x":1,"y":2} the
  // first key finds the object empty and adds none, the value 1 only clears m_bAfterKey, and the
  // second key adds the comma.
  void separate() {
    if (m_bAfterKey) {
      m_bAfterKey = false;
      return;
    }
    // The outermost value has no container round it and so needs no comma.
    if (m_vecFirst.empty()) return;
    if (!m_vecFirst.back()) m_sOut += ',';
    m_vecFirst.back() = false;
  }
  void open(char c) {
    separate();
    m_sOut += c;
    m_vecClosers.push_back(c == '{' ? '}' : ']');
    m_vecFirst.push_back(true);
  }
  void raw(std::string_view s) {
    separate();
    m_sOut += s;
  }
  template <class T> void number(T v) {
    // Room enough for each type passed in: the longest uint64_t has 20 digits, and an int32_t
    // takes at most 11 characters with its sign. The result is not null-terminated, hence the view
    // with a length.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    raw(std::string_view(buffer, size_t(result.ptr - buffer)));
  }
  std::string& m_sOut;
  std::vector<char> m_vecClosers;
  std::vector<bool> m_vecFirst;
  bool m_bAfterKey = false;
  std::unique_ptr<Json::StreamWriter> m_pWriter;
  std::ostringstream m_stream;
};

template <class Sink> void writeVec3i(Sink& sink, const char* szKey, const Vec3i& v) {
  sink.key(szKey);
  sink.beginObject();
  sink.key("x");
  sink.value(int32_t(v.x));
  sink.key("y");
  sink.value(int32_t(v.y));
  sink.key("z");
  sink.value(int32_t(v.z));
  sink.end();
}

template <class Sink> void writeAxis(Sink& sink, const char* szKey, const Vec3i& axis) {
  sink.key(szKey);
  sink.value(int32_t(Vec3i::toAxis(axis)));
}

// Adds nothing, not even the key, when the id is 0 or the controller is not found. Callers must
// place the call where "controller" belongs in key order, which is right after "color".
template <class Sink> void writeController(Sink& sink, CreationManager& creations, uint32_t uControllerId) {
  if (!uControllerId) return;
  std::shared_ptr<ControllerBase> pController = creations.getController(uControllerId);
  if (!pController) return;
  sink.key("controller");
  sink.filledSubtree([&](Json::Value& out) { CreationExporter::writeControllerJson(*pController, out); });
}

// The last shape type looked up: a creation is mostly runs of one block type.
struct ShapeTypeCache {
  void lookUp(const Uuid& uuid) {
    // bValid tells an unused cache from one whose last uuid equals the default value. A failed
    // lookup is remembered too, so a run of an unknown type asks the manager only once.
    if (bValid && uuid == lastUuid) return;
    bValid = true;
    lastUuid = uuid;
    sText = uuid.toString();
    pDef = g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(uuid) : nullptr;
  }
  bool bValid = false;
  Uuid lastUuid;
  std::string sText;
  const ShapeDefinition* pDef = nullptr;
};

// What the walk gathers as it goes: the written shapes' indices, the joints and shape groups they
// name, and the content packs their shapes come from.
struct DocumentState {
  uint8_t uFlags = 0;
  CreationManager* pCreations = nullptr;
  // From shape id to its index in the document, counted on through all bodies: if the first body
  // writes 3 shapes, the second body's first shape gets index 3. Joints and shape groups refer to
  // shapes by this index.
  std::map<int32_t, int32_t> mapChildIndex;
  // Keyed by joint id, so a joint named by both of its shapes is written once, and the joints come
  // out in rising id order.
  std::map<uint32_t, std::shared_ptr<Joint>> mapJoints;
  // Group ids in the order they are first met; the set beside it only keeps out repeats.
  std::vector<int32_t> vecGroupIds;
  std::unordered_set<int32_t> setGroupIds;
  std::map<Uuid, std::set<Uuid, UuidByteLess>, UuidByteLess> mapDependencies;
  // Scratch list for the shape being written, kept here so that its memory is reused.
  std::vector<uint32_t> vecShapeJoints;
  ShapeTypeCache type;
  int32_t iNextIndex = 0;

  // Both the check for anything to write and the writing loop in writeBodies ask this, so they
  // agree. A shape left out gets no index.
  bool written(const ChildShape& shape) const {
    static const Uuid excludedShape = Uuid::fromString(CreationExporter::kExcludedShapeUuid);
    return !(uFlags & ExportFlag::SkipExcludedShape) || !(shape.getUuid() == excludedShape);
  }
  // Gives -1 for id 0 and for a shape that was not written, such as the far end of a joint that
  // leads to a body outside the list.
  int32_t childIndexOf(uint32_t uShapeId) const {
    if (!uShapeId) return -1;
    auto it = mapChildIndex.find(int32_t(uShapeId));
    return it == mapChildIndex.end() ? -1 : it->second;
  }
};

// One child shape, noted with its index, group, content pack and joints.
template <class Sink> void writeChild(Sink& sink, DocumentState& state, const ChildShape& shape) {
  ShapeTypeCache& type = state.type;
  // The counter must step once for each child object written, since the index is the child's
  // position in the document.
  state.mapChildIndex.emplace(int32_t(shape.getId()), state.iNextIndex++);
  if (shape.m_iShapeGroupId != -1 && state.setGroupIds.insert(shape.m_iShapeGroupId).second)
    state.vecGroupIds.push_back(shape.m_iShapeGroupId);
  type.lookUp(shape.getUuid());
  if (type.pDef && !type.pDef->m_contentUuid.isNil())
    state.mapDependencies[type.pDef->m_contentUuid].insert(shape.getUuid());
  state.vecShapeJoints.clear();
  for (const ChildShape::JointAttachment& attachment : shape.getJoints()) {
    std::shared_ptr<Joint> pJoint = state.pCreations->getJoint(attachment.uJointId);
    // An attachment whose joint is gone is left out, so each joint id written in a shape also has
    // its entry in the document's joint list.
    if (!pJoint) continue;
    state.vecShapeJoints.push_back(attachment.uJointId);
    state.mapJoints.emplace(attachment.uJointId, std::move(pJoint));
  }

  sink.beginObject();
  // Only types with the Block or Slant flag get their size written; a shape whose definition is
  // not found gets no bounds either.
  if (type.pDef && (type.pDef->m_uFlags & (ShapeFlag::Block | ShapeFlag::Slant)))
    writeVec3i(sink, "bounds", shape.getSize());
  sink.key("color");
  sink.plainText(BlueprintUtil::colorToHex(shape.getColor()));
  writeController(sink, *state.pCreations, shape.m_uControllerId);
  if (!state.vecShapeJoints.empty()) {
    sink.key("joints");
    sink.beginArray();
    for (uint32_t uJointId : state.vecShapeJoints) {
      sink.beginObject();
      sink.key("id");
      sink.value(uJointId);
      sink.end();
    }
    sink.end();
  }
  writeVec3i(sink, "pos", shape.getPosition());
  if (state.uFlags & ExportFlag::RenderIds) {
    sink.key("renderId");
    sink.value(uint64_t(shape.m_uRenderId));
  }
  sink.key("shapeId");
  sink.plainText(type.sText);
  writeAxis(sink, "xaxis", shape.getXAxis());
  writeAxis(sink, "zaxis", shape.getZAxis());
  sink.end();
}

// Where the last physics tick has the body (its stored placement when it has no proxy).
template <class Sink> void writeBodyTransform(Sink& sink, const RigidBody& body) {
  const btTransform tick = body.getTickTransform();
  const btVector3& pos = tick.getOrigin();
  const btQuaternion q = tick.getRotation();
  // Quat takes w first, and the members below are written w, x, y, z as well, which is also their
  // byte order.
  const Quat rot(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
  sink.key("transform");
  sink.beginObject();
  sink.key("pos");
  sink.beginObject();
  sink.key("x");
  sink.value(double(pos.x()));
  sink.key("y");
  sink.value(double(pos.y()));
  sink.key("z");
  sink.value(double(pos.z()));
  sink.end();
  sink.key("rot");
  sink.beginObject();
  sink.key("w");
  sink.value(double(rot.w));
  sink.key("x");
  sink.value(double(rot.x));
  sink.key("y");
  sink.value(double(rot.y));
  sink.key("z");
  sink.value(double(rot.z));
  sink.end();
  sink.end();
}

// A body with nothing to write leaves a null in the list, or nothing when no written body
// follows it; no written body at all leaves the list null.
template <class Sink>
void writeBodies(Sink& sink, DocumentState& state, const std::vector<std::shared_ptr<RigidBody>>& vecBodies) {
  const uint8_t uFlags = state.uFlags;
  // The key is out before it is known whether a body will be written, so a value must follow in
  // any case; the end of the function supplies the null.
  sink.key("bodies");
  size_t uPendingNulls = 0;
  bool bListOpen = false;
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    const bool bType = pBody && (uFlags & (ExportFlag::AllDynamic | ExportFlag::BodyType));
    const bool bTransform = pBody && (uFlags & ExportFlag::Transforms);
    const std::vector<std::shared_ptr<ChildShape>>* pShapes =
        pBody && state.pCreations ? &state.pCreations->getBodyChildShapes(pBody->getBodyId()) : nullptr;
    // Asked in advance because an opened "childs" array could not be withdrawn from the text: a
    // body with only excluded shapes gets no such key.
    const bool bChilds = pShapes && std::any_of(pShapes->begin(), pShapes->end(),
                                                [&](const auto& pShape) { return state.written(*pShape); });
    if (!bType && !bTransform && !bChilds) {
      // Nulls are held back until a written body follows, so that body keeps its position in the
      // list. Bodies empty, full, empty give [null, {...}], with the last one dropped.
      ++uPendingNulls;
      continue;
    }
    if (!bListOpen) sink.beginArray();
    bListOpen = true;
    for (; uPendingNulls; --uPendingNulls)
      sink.null();
    sink.beginObject();
    if (bChilds) {
      sink.key("childs");
      sink.beginArray();
      for (const std::shared_ptr<ChildShape>& pShape : *pShapes)
        if (state.written(*pShape)) writeChild(sink, state, *pShape);
      sink.end();
    }
    if (bTransform) writeBodyTransform(sink, *pBody);
    if (bType) {
      sink.key("type");
      // 0 stands for a dynamic body and 1 for any other. AllDynamic writes 0 whatever the body is,
      // and it wins when both type flags are set.
      sink.value(int32_t((uFlags & ExportFlag::AllDynamic) || pBody->isDynamicBody() ? 0 : 1));
    }
    sink.end();
  }
  if (bListOpen)
    sink.end();
  else
    sink.null();
}

template <class Sink> void writeDependencies(Sink& sink, const DocumentState& state) {
  // Without a content manager the whole section is left out, even if shapes from content packs
  // were written.
  if (state.mapDependencies.empty() || !g_rigworkUgcManager) return;
  sink.key("dependencies");
  sink.beginArray();
  for (const auto& [contentId, setShapes] : state.mapDependencies) {
    Json::Value entry(Json::objectValue);
    entry["contentId"] = contentId.toString();
    UgcIdPair idPair;
    idPair.m_localId = contentId;
    // Content that is not found keeps its id and shape list but has no name and no file id.
    if (std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(idPair)) {
      entry["name"] = pContent->m_sName;
      entry["steamFileId"] = Json::UInt64(pContent->m_idPair.m_uFileId);
    }
    Json::Value& shapeIds = entry["shapeIds"] = Json::Value(Json::arrayValue);
    for (const Uuid& uuid : setShapes)
      shapeIds.append(uuid.toString());
    // The name is outside text that may need escaping, so the entry goes through jsoncpp, which
    // also sorts its keys.
    sink.subtree(entry);
  }
  sink.end();
}

template <class Sink> void writeJoints(Sink& sink, const DocumentState& state) {
  if (state.mapJoints.empty()) return;
  sink.key("joints");
  sink.beginArray();
  for (const auto& [uId, pJoint] : state.mapJoints) {
    const Joint& joint = *pJoint;
    sink.beginObject();
    sink.key("childA");
    // An end whose shape is not in the document is written as -1, and the joint itself is kept.
    sink.value(int32_t(state.childIndexOf(joint.m_uShapeAId)));
    sink.key("childB");
    sink.value(int32_t(state.childIndexOf(joint.m_uShapeBId)));
    sink.key("color");
    sink.plainText(BlueprintUtil::colorToHex(joint.getColor()));
    if (state.pCreations) writeController(sink, *state.pCreations, joint.m_uControllerId);
    sink.key("id");
    sink.value(uId);
    writeVec3i(sink, "posA", joint.m_posA);
    writeVec3i(sink, "posB", joint.m_posB);
    // Joints have no render instance of their own yet.
    if (state.uFlags & ExportFlag::RenderIds) {
      sink.key("renderId");
      sink.value(uint64_t(0xFFFFFFFFu));
    }
    sink.key("shapeId");
    sink.plainText(joint.getUuid().toString());
    writeAxis(sink, "xaxisA", joint.m_xAxisA);
    writeAxis(sink, "xaxisB", joint.m_xAxisB);
    writeAxis(sink, "zaxisA", joint.m_zAxisA);
    writeAxis(sink, "zaxisB", joint.m_zAxisB);
    sink.end();
  }
  sink.end();
}

template <class Sink> void writeShapeGroups(Sink& sink, const DocumentState& state) {
  // Entries are gathered first because any group may fall away below, and the key may be written
  // only if at least one is left.
  std::vector<Json::Value> vecGroups;
  for (int32_t iGroupId : state.vecGroupIds) {
    std::shared_ptr<ShapeGroup> pGroup =
        state.pCreations ? state.pCreations->getShapeGroup(iGroupId) : nullptr;
    if (!pGroup) {
      RW_ASSERT_TEXT("Shape referes to non existing shape group");
      continue;
    }
    Json::Value entry(Json::objectValue);
    try {
      // Needs the finished index map, since a group can have members in several bodies. If it
      // throws, the half-filled entry is dropped with this pass of the loop and the other groups
      // are still written.
      pGroup->writeJson(entry, state.mapChildIndex);
    } catch (const std::out_of_range&) {
      // A member outside the written shapes would otherwise end the whole export.
      RW_ASSERT_TEXT("Shape group member outside the export");
      continue;
    }
    vecGroups.push_back(std::move(entry));
  }
  if (vecGroups.empty()) return;
  sink.key("shapeGroups");
  sink.beginArray();
  for (const Json::Value& entry : vecGroups)
    sink.subtree(entry);
  sink.end();
}

// Writes the members of the outermost object but not its braces, which are the caller's part. The
// sections run in key order (bodies, dependencies, joints, shapeGroups, version), and bodies also
// has to be first because it fills the state that the next three read.
template <class Sink>
void writeDocument(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags, Sink& sink) {
  DocumentState state;
  state.uFlags = uFlags;
  state.pCreations = g_rigworkCreationManager;
  writeBodies(sink, state, vecBodies);
  writeDependencies(sink, state);
  writeJoints(sink, state);
  writeShapeGroups(sink, state);
  sink.key("version");
  sink.value(int32_t(4));
}
} // namespace

// Members already in out stay unless the walk writes the same key. An empty list still succeeds
// and gives null bodies and the version.
bool CreationExporter::exportToJson(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags,
                                    Json::Value& out) {
  ValueSink sink(out);
  writeDocument(vecBodies, uFlags, sink);
  return true;
}

void CreationExporter::writeControllerJson(const ControllerBase& controller, Json::Value& out) {
  out["id"] = controller.getId();
  // Naming the member creates it as null, and the first append makes it an array. A controller
  // without children therefore has a null here, not an empty array; the joints below behave the
  // same way.
  Json::Value& controllers = out["controllers"];
  for (uint32_t uChild : controller.getChildren()) {
    Json::Value entry(Json::objectValue);
    entry["id"] = uChild;
    controllers.append(entry);
  }
  Json::Value& joints = out["joints"];
  const std::vector<std::shared_ptr<Joint>>& vecJoints = controller.getChildJointList();
  for (uint32_t uJoint : controller.getChildJoints()) {
    Json::Value entry(Json::objectValue);
    entry["id"] = uJoint;
    // The child joints are listed by id, but the reversed test needs the joint object, so it is
    // looked up by id. A joint missing from the object list is written with reverse 0.
    const auto found = std::find_if(vecJoints.begin(), vecJoints.end(), [uJoint](const auto& pJoint) {
      return pJoint && pJoint->getId() == uJoint;
    });
    entry["reverse"] = found != vecJoints.end() && controller.isChildJointReversed(found->get()) ? 1 : 0;
    joints.append(entry);
  }
  // Runs last, when id, controllers and joints are already in place, so the controller's own data
  // is added to them.
  controller.writeJson(out);
}

bool CreationExporter::writeText(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, uint8_t uFlags,
                                 std::string& sOut) {
  // Checked before the clear, so a refused call leaves the caller's text as it was.
  if (vecBodies.empty()) return false;
  sOut.clear();
  sOut.reserve(4096);
  TextSink sink(sOut);
  // The text sink needs the outermost braces written out, while the value sink already has its
  // root object.
  sink.beginObject();
  writeDocument(vecBodies, uFlags, sink);
  sink.end();
  return true;
}

void registerBlueprintWriter() {
  // Starts from the hooks now installed and replaces one, so the others survive the set call.
  BodyHooks hooks = getBodyHooks();
  hooks.fnWriteBlueprintText = CreationExporter::writeText;
  setBodyHooks(hooks);
}

// Gives the compressed block alone, without the text's length: the caller has to keep that, as
// decompressBlueprintText can't work without it. An empty result means empty input, input too
// large for LZ4, or a failed compression.
std::vector<uint8_t> compressBlueprintText(const std::string& sText) {
  if (sText.empty() || sText.size() > size_t(LZ4_MAX_INPUT_SIZE)) return {};
  // LZ4's worst case for data that won't compress: 1000 bytes need 1000 + 3 + 16 = 1019. The size
  // check above keeps the sum within int.
  const int iBound = int(sText.size() + sText.size() / 255 + 16);
  std::vector<uint8_t> vecOut(static_cast<size_t>(iBound));
  const int iSize =
      LZ4_compress_default(sText.data(), reinterpret_cast<char*>(vecOut.data()), int(sText.size()), iBound);
  if (iSize <= 0) return {};
  vecOut.resize(size_t(iSize));
  return vecOut;
}

// uSize must be the exact length of the original text. After a failed decode sOut still has uSize
// characters of no meaning, so callers must go by the result; arguments refused at the start leave
// it untouched.
bool decompressBlueprintText(const uint8_t* pData, uint32_t uByteCount, uint32_t uSize, std::string& sOut) {
  if (!pData || uSize == 0 || uSize > uint32_t(LZ4_MAX_INPUT_SIZE) ||
      uByteCount > uint32_t(LZ4_MAX_INPUT_SIZE))
    return false;
  sOut.assign(uSize, '\0');
  const int iSize =
      LZ4_decompress_safe(reinterpret_cast<const char*>(pData), sOut.data(), int(uByteCount), int(uSize));
  // LZ4 returns a negative number for malformed data, and otherwise the bytes it decoded. A short
  // result fails too: 990 bytes where 1000 were announced gives false.
  return iSize == int(uSize);
}
