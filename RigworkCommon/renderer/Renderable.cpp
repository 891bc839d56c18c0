#include "renderer/Renderable.h"

#include "Resources/BufferResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"

#include "renderer/RenderHandle.h"

#include <json/value.h>

#include <atomic>

namespace {
std::atomic<uint32_t> s_uNextSubMeshId{0};
std::atomic<uint32_t> s_uNextInstanceId{0};
} // namespace

uint32_t InstanceData::takeInstanceId() { return s_uNextInstanceId.fetch_add(1); }

InstanceData::InstanceData() {
  // Assigned rather than built so that its revision (2) is ahead of its matrix revision (0).
  m_transform = Transform();
  m_uId = takeInstanceId();
}

InstanceData::InstanceData(const InstanceData& other)
    : m_uId(other.m_uId), m_uBoundsRevision(other.m_uBoundsRevision), m_vBoundsCentre(other.m_vBoundsCentre),
      m_fBoundsRadius(other.m_fBoundsRadius), m_arrWorldRows(other.m_arrWorldRows) {
  m_transform = other.m_transform;
}

size_t Renderable::addInstance(const Transform& transform, const std::array<uint8_t, 16>& value) {
  if (m_uInstanceKind != InstanceKind_Data) {
    RW_ASSERT_TEXT("ValidateInstanceData<InstanceData>()");
    return m_vecInstances.size();
  }
  InstanceData& instance = m_vecInstances.emplace_back();
  instance.m_transform = transform;
  m_vecInstanceValues.push_back(value);
  return m_vecInstances.size() - 1;
}

void Renderable::sizeInstancesToOne() {
  if (m_vecInstances.empty()) {
    m_vecInstances.emplace_back();
    m_vecInstanceValues.emplace_back();
  } else {
    m_vecInstances.resize(1);
  }
  m_vecInstanceValues.resize(1);
}

uint32_t Renderable::SubMesh::acquireId() {
  uint32_t uId = 0;
  if (RenderableIds::takeRecycledRenderableId(uId)) return uId;
  return s_uNextSubMeshId.fetch_add(1);
}

Renderable::SubMesh::SubMesh() : m_uId(acquireId()) {}

Renderable::SubMesh::SubMesh(const SubMesh& other)
    : m_sName(other.m_sName), m_settings(other.m_settings), m_sMaterial(other.m_sMaterial),
      m_vecTextures(other.m_vecTextures), m_uDrawMode(other.m_uDrawMode), m_pMaterial(other.m_pMaterial),
      m_vecTextureResources(other.m_vecTextureResources),
      m_vecSharedConstantBuffers(other.m_vecSharedConstantBuffers),
      m_mapCustomValues(other.m_mapCustomValues), m_uId(acquireId()) {}

Renderable::SubMesh& Renderable::SubMesh::operator=(const SubMesh& other) {
  if (this != &other) {
    m_sName = other.m_sName;
    m_sMaterial = other.m_sMaterial;
    m_vecTextures = other.m_vecTextures;
    m_vecTextureResources = other.m_vecTextureResources;
    m_vecSharedConstantBuffers = other.m_vecSharedConstantBuffers;
    m_mapCustomValues = other.m_mapCustomValues;
  }
  m_uDrawMode = other.m_uDrawMode;
  m_pMaterial = other.m_pMaterial;
  m_settings = other.m_settings;
  // The new id first: taking it after giving the old one back would take that same id again.
  const uint32_t uOld = m_uId;
  m_uId = acquireId();
  RenderableIds::releaseRenderableId(uOld);
  return *this;
}

Renderable::SubMesh::~SubMesh() { RenderableIds::releaseRenderableId(m_uId); }

void Renderable::SubMesh::setConstantBuffer(BufferResource* pBuffer) {
  if (!pBuffer) return;
  for (BufferResource*& pShared : m_vecSharedConstantBuffers)
    if (pShared && pShared->getNameHash() == pBuffer->getNameHash()) {
      pShared = pBuffer;
      return;
    }
  m_vecSharedConstantBuffers.push_back(pBuffer);
}

void Renderable::setConstantBuffer(BufferResource* pBuffer) {
  for (Lod& lod : m_vecLods)
    for (SubMesh& subMesh : lod.m_vecSubMeshes)
      subMesh.setConstantBuffer(pBuffer);
}

std::shared_ptr<Renderable> RenderableUtil::create(const Json::Value& root, uint8_t uKind, uint8_t,
                                                   uint8_t uOption2, const std::string& sName) {
  if (uKind != Renderable::Asset && uKind != Renderable::Characters && uKind != Renderable::Parts &&
      uKind != Renderable::PartsFulltransform) {
    RW_ASSERT_TEXT("RenderableUtil only supports Asset, Characters, Parts and PartsFulltransform");
    return nullptr;
  }
  if (!root.isObject()) {
    RW_LOG_ERROR("Renderable root was not an object for '", sName, "'");
    return nullptr;
  }
  auto pRenderable = std::make_shared<Renderable>();
  pRenderable->m_sName = sName;
  pRenderable->m_uKind = uKind;
  if (uOption2 && root["streaming"].isBool()) pRenderable->m_bStreaming = root["streaming"].asBool();
  const Json::Value& lodList = root["lodList"];
  if (lodList.isArray()) {
    for (const Json::Value& lodValue : lodList) {
      if (!lodValue.isObject()) continue;
      Renderable::Lod lod;
      lod.m_sMesh = lodValue["mesh"].isString() ? lodValue["mesh"].asString() : std::string();
      const Json::Value& subMeshes = lodValue["subMeshList"];
      if (subMeshes.isArray()) {
        for (const Json::Value& subValue : subMeshes) {
          if (!subValue.isObject()) continue;
          Renderable::SubMesh subMesh;
          if (subValue["material"].isString()) subMesh.m_sMaterial = subValue["material"].asString();
          if (subValue["textureList"].isArray())
            for (const Json::Value& texture : subValue["textureList"])
              if (texture.isString()) subMesh.m_vecTextures.push_back(texture.asString());
          lod.m_vecSubMeshes.push_back(std::move(subMesh));
        }
      }
      pRenderable->m_vecLods.push_back(std::move(lod));
    }
  }
  return pRenderable;
}

std::shared_ptr<Renderable> RenderableUtil::loadRenderable(const std::string& sPath,
                                                           uint8_t uMaterialCategory) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return nullptr;
  return create(root, uMaterialCategory, 0, 0, sPath);
}
