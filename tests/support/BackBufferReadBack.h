#pragma once
// The headless device's back buffer copied to the CPU, top row first, four bytes a pixel as the
// buffer holds them; empty when the copy cannot be made. Header-only: suites that include it link
// the device.
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

// The back buffer with its size, top row first.
struct BackBufferFrame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  // Red, green and blue of the pixel x from the left, y from the top.
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &vecPixels[(size_t(y) * uWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// The current device's back buffer; empty when there is no device or the copy cannot be made.
inline BackBufferFrame readBackBufferFrame() {
  BackBufferFrame frame;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (pDevice == nullptr) return frame;
  frame.uWidth = pDevice->getBackBufferWidth();
  frame.uHeight = pDevice->getBackBufferHeight();
  frame.vecPixels = readBackBuffer(*pDevice);
  return frame;
}

// Keeps the frame as a binary PPM of that name in the folder RIGWORK_TEST_SHOTS names, when it is
// set (a person looks at what the test saw).
inline void keepShot(const BackBufferFrame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}
