#pragma once
// Measurements of rendered sound (interleaved stereo floats): loudness, the pitch of a periodic
// sound, and writing test sounds as WAV files. Suites that use it link libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// Root mean square over both channels.
inline double rms(const std::vector<float>& vecStereo, size_t uFirstFrame = 0, size_t uFrames = SIZE_MAX) {
  const size_t uTotal = vecStereo.size() / 2;
  const size_t uEnd = uFrames == SIZE_MAX ? uTotal : std::min(uTotal, uFirstFrame + uFrames);
  double dSum = 0.0;
  size_t uCount = 0;
  for (size_t i = uFirstFrame; i < uEnd; ++i) {
    dSum += double(vecStereo[2 * i]) * vecStereo[2 * i] + double(vecStereo[2 * i + 1]) * vecStereo[2 * i + 1];
    uCount += 2;
  }
  return uCount ? std::sqrt(dSum / double(uCount)) : 0.0;
}

inline float peak(const std::vector<float>& vecStereo) {
  float f = 0.0f;
  for (float s : vecStereo)
    f = std::max(f, std::fabs(s));
  return f;
}

// The fundamental frequency of a periodic sound: the shortest lag whose normalised
// autocorrelation comes within 5% of the best, refined by a parabola through its neighbours.
// 0 for silence.
inline double estimateFrequency(const std::vector<float>& vecStereo, uint32_t uSampleRate,
                                double dMinHz = 50.0, double dMaxHz = 4000.0) {
  std::vector<double> vecMono(vecStereo.size() / 2);
  for (size_t i = 0; i < vecMono.size(); ++i)
    vecMono[i] = 0.5 * (double(vecStereo[2 * i]) + double(vecStereo[2 * i + 1]));
  const size_t uMinLag = size_t(std::floor(uSampleRate / dMaxHz));
  const size_t uMaxLag = size_t(std::ceil(uSampleRate / dMinHz));
  if (vecMono.size() < 2 * uMaxLag + 2) return 0.0;
  const size_t uWindow = vecMono.size() - uMaxLag - 1;
  std::vector<double> vecR(uMaxLag + 2, 0.0);
  double dEnergy = 0.0;
  for (size_t i = 0; i < uWindow; ++i)
    dEnergy += vecMono[i] * vecMono[i];
  if (dEnergy <= 1e-12) return 0.0;
  double dBest = -1.0;
  for (size_t uLag = uMinLag; uLag <= uMaxLag + 1; ++uLag) {
    double d = 0.0;
    for (size_t i = 0; i < uWindow; ++i)
      d += vecMono[i] * vecMono[i + uLag];
    vecR[uLag] = d / dEnergy;
    if (uLag <= uMaxLag) dBest = std::max(dBest, vecR[uLag]);
  }
  for (size_t uLag = std::max<size_t>(uMinLag, 1); uLag <= uMaxLag; ++uLag) {
    const bool bPeak = vecR[uLag] >= vecR[uLag - 1] && vecR[uLag] >= vecR[uLag + 1];
    if (!bPeak || vecR[uLag] < 0.95 * dBest) continue;
    const double a = vecR[uLag - 1], b = vecR[uLag], c = vecR[uLag + 1];
    const double dDenominator = a - 2.0 * b + c;
    const double dShift = std::fabs(dDenominator) > 1e-12 ? 0.5 * (a - c) / dDenominator : 0.0;
    return double(uSampleRate) / (double(uLag) + dShift);
  }
  return 0.0;
}

// A mono 16-bit WAV of a sine, a whole number of periods long so that it loops without a click.
inline bool writeSine(const std::string& sPath, double dHz, double dSeconds, uint32_t uRate = 44100,
                      double dAmplitude = 0.5) {
  const size_t uPeriods = std::max<size_t>(1, size_t(std::lround(dSeconds * dHz)));
  const size_t uFrames = size_t(std::lround(double(uPeriods) * uRate / dHz));
  std::vector<short> vecSamples(uFrames);
  for (size_t i = 0; i < uFrames; ++i)
    vecSamples[i] = short(std::lround(32767.0 * dAmplitude * std::sin(2.0 * M_PI * dHz * double(i) / uRate)));
  SF_INFO info{};
  info.samplerate = int(uRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* pFile = sf_open(sPath.c_str(), SFM_WRITE, &info);
  if (!pFile) return false;
  const sf_count_t iWritten = sf_writef_short(pFile, vecSamples.data(), sf_count_t(uFrames));
  sf_close(pFile);
  return iWritten == sf_count_t(uFrames);
}

} // namespace audiotest
