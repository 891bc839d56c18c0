#pragma once
// The headless device's back buffer copied to the CPU, top row first, four bytes a pixel as the
// buffer holds them; empty when the copy cannot be made. Header-only: suites that include it link
// the device.
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> readBackBuffer(rend::D3D11Device& device) {
  gpu::Device& gpuDevice = *device.getGpuDevice();
  const gpu::Texture2DPtr& pBack = device.getBackBuffer();
  gpu::Texture2DDesc desc = pBack->getDesc();
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  desc.uMipLevels = 1;
  gpu::Texture2DPtr pStaging;
  std::vector<uint8_t> vecPixels;
  if (gpuDevice.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return vecPixels;
  gpu::Context& context = gpuDevice.getImmediateContext();
  context.copyResource(pStaging.get(), pBack.get());
  gpu::MappedSubresource mapped;
  if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return vecPixels;
  vecPixels.resize(size_t(desc.uWidth) * desc.uHeight * 4);
  // The device's rows run bottom up.
  for (uint32_t uRow = 0; uRow < desc.uHeight; ++uRow)
    std::memcpy(&vecPixels[size_t(uRow) * desc.uWidth * 4],
                static_cast<const uint8_t*>(mapped.pData) +
                    size_t(desc.uHeight - 1 - uRow) * mapped.uRowPitch,
                size_t(desc.uWidth) * 4);
  context.unmap(pStaging.get(), 0);
  return vecPixels;
}
