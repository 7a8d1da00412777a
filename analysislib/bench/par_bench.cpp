// Decoding every element of a 50,000-element .par file into two DIBs,
// against a pass that reads the same element records (one seek and one read
// each) and writes the same number of DIB bytes by table look-up. Fails
// when decoding takes longer than its limit.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Timing.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"

namespace {

// Measured over 3 runs: 1.3 to 1.5; the limit is a quarter past the worst.
constexpr double kLimit = 1.9;

constexpr int kElements = 50000, kW = 16, kH = 16;

// Runs and literals as an element's picture gives them: a dim rim, a bright spot.
std::vector<std::uint8_t> CodedElement(unsigned& seed) {
  std::vector<std::uint8_t> nibbles;
  int codes = 0;
  while (codes < 2 * kW * kH) {
    seed = seed * 1103515245u + 12345u;
    const int left = 2 * kW * kH - codes;
    int n = 1 + (seed >> 16) % 7;
    if (n > left) n = left;
    if ((seed >> 8) & 1) {
      nibbles.push_back(static_cast<std::uint8_t>(8 | n));
      nibbles.push_back(static_cast<std::uint8_t>((seed >> 20) & 15));
    } else {
      nibbles.push_back(static_cast<std::uint8_t>(n));
      for (int i = 0; i < n; ++i) nibbles.push_back(static_cast<std::uint8_t>((seed >> (i + 3)) & 15));
    }
    codes += n;
  }
  if (nibbles.size() % 2) nibbles.push_back(0);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < nibbles.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  return bytes;
}

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const auto path = platform::TempDirectory() / "spotline-bench.par";
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint8_t> data;
  unsigned seed = 5;
  const std::uint32_t first = 32 + 4 * kElements;
  for (int e = 0; e < kElements; ++e) {
    offsets.push_back(first + static_cast<std::uint32_t>(data.size()));
    const std::vector<std::uint8_t> coded = CodedElement(seed);
    data.insert(data.end(), coded.begin(), coded.end());
  }
  {
    std::vector<std::uint8_t> header(32, 0);
    std::memcpy(header.data(), "Par", 4);
    header[4] = 2;
    header[12] = kW;
    header[14] = kH;
    header[16] = kElements & 0xFF;
    header[17] = kElements >> 8;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), 32);
    for (std::uint32_t o : offsets) out.write(reinterpret_cast<const char*>(&o), 4);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  const int session = spotline::OpenParSession();
  int size = 0;
  if (spotline::SelectPar(session, path.string(), &size) != session) return 1;
  std::vector<std::uint8_t> one(size), two(size);
  int failures = 0;
  const double decoding = spotline::bench::BestSeconds(3, [&] {
    for (int e = 0; e < kElements; ++e)
      if (!spotline::GetElementDIBs(session, e, 1, size, one.data(), two.data())) ++failures;
  });

  // The baseline: the same reads, and as many DIB bytes written through the colour table.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<std::uint8_t> record(2 * kW * kH);
  std::uint8_t lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = static_cast<std::uint8_t>(i * 17);
  const double plain = spotline::bench::BestSeconds(3, [&] {
    for (int e = 0; e < kElements; ++e) {
      const std::uint32_t end = e + 1 < kElements ? offsets[e + 1] : first + static_cast<std::uint32_t>(data.size());
      std::fseek(f, offsets[e], SEEK_SET);
      const std::size_t got = std::fread(record.data(), 1, end - offsets[e], f);
      std::memcpy(one.data(), spotline::GetLutPseudo(), 64);
      std::memcpy(two.data(), spotline::GetLutPseudo(), 64);
      for (int i = 0; i < kW * kH; ++i) {
        one[1064 + i] = lut[record[(i / 2) % got] & 15];
        two[1064 + i] = lut[record[(i / 2 + kW) % got] >> 4];
      }
    }
  });
  std::fclose(f);
  spotline::CloseParSession(session);
  if (failures || plain <= 0) {
    std::printf("%d elements failed to decode\n", failures);
    return 1;
  }
  const double ratio = decoding / plain;
  std::printf("%d elements of %dx%d into two DIBs: %.1f ms, reads and look-ups only %.1f ms: %.2fx\n", kElements, kW,
              kH, decoding * 1000, plain * 1000, ratio);
  return arrabel::testing::AtMost("element decoding, times reads and look-ups", ratio, kLimit) ? 0 : 1;
}
