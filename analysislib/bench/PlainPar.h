#pragma once
// The pictures' floor: element-picture (.par) files read with plain stdio and
// a loop over the bytes as the format is, nothing of the system's reader. A
// file is a 32-byte header ("Par", version 2, the box's width and height at
// bytes 12 and 14, the element count at 16, little-endian), a table of one
// 32-bit offset per element, then each element's codes as nibble runs: a head
// nibble whose low three bits count n, its high bit set for n copies of the
// next nibble, else n literal nibbles; 2·w·h codes, channel 1's plane then
// channel 2's, top row first. A code is an index into a 16-colour table.

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plainpar {

class File {
 public:
  explicit File(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    std::uint8_t header[32];
    if (!file_ || std::fread(header, 1, sizeof header, file_) != sizeof header || std::memcmp(header, "Par", 4) != 0)
      return;
    width_ = header[12] | header[13] << 8;
    height_ = header[14] | header[15] << 8;
    const int count = header[16] | header[17] << 8;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(count) * 4);
    if (std::fread(table.data(), 1, table.size(), file_) != table.size()) return;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* p = &table[4 * static_cast<std::size_t>(i)];
      offsets_.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::fseek(file_, 0, SEEK_END);
    offsets_.push_back(static_cast<std::uint32_t>(std::ftell(file_)));
    bytes_.resize(2 * static_cast<std::size_t>(width_) * height_);
    ok_ = width_ > 0 && height_ > 0;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (file_) std::fclose(file_);
  }
  explicit operator bool() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int elements() const { return ok_ ? static_cast<int>(offsets_.size()) - 1 : 0; }

  // The element's codes (from 0) into codes, 2·w·h of them: false when the
  // element is not in the file or its runs do not fill both planes.
  bool Read(int element, std::vector<std::uint8_t>& codes) {
    if (!ok_ || element < 0 || element >= elements()) return false;
    const std::size_t total = 2 * static_cast<std::size_t>(width_) * height_;
    codes.resize(total);
    const std::uint32_t at = offsets_[static_cast<std::size_t>(element)];
    std::size_t length = bytes_.size();
    if (offsets_[static_cast<std::size_t>(element) + 1] > at)
      length = std::min<std::size_t>(length, offsets_[static_cast<std::size_t>(element) + 1] - at);
    if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return false;
    const std::size_t nibbles = 2 * std::fread(bytes_.data(), 1, length, file_);
    std::size_t nibble = 0, written = 0;
    const auto next = [&] { return nibble & 1 ? bytes_[nibble++ >> 1] & 15 : bytes_[nibble++ >> 1] >> 4; };
    while (written < total) {
      if (nibble >= nibbles) return false;
      const int head = next(), n = head & 7;
      if (written + static_cast<std::size_t>(n) > total) return false;
      if (head & 8) {
        if (nibble >= nibbles) return false;
        std::memset(&codes[written], next(), static_cast<std::size_t>(n));
        written += static_cast<std::size_t>(n);
      } else {
        for (int i = 0; i < n; ++i) {
          if (nibble >= nibbles) return false;
          codes[written++] = static_cast<std::uint8_t>(next());
        }
      }
    }
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
  bool ok_ = false;
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint8_t> bytes_;
};

// A colour table of 16 entries as QImage takes it, from the table's bytes in
// a DIB's order (blue, green, red, unused), read before any clock.
inline QList<QRgb> Colours(const void* dibTable) {
  const auto* q = static_cast<const std::uint8_t*>(dibTable);
  QList<QRgb> colours(256, qRgb(0, 0, 0));
  for (int i = 0; i < 16; ++i) colours[i] = qRgb(q[4 * i + 2], q[4 * i + 1], q[4 * i]);
  return colours;
}

// One plane of codes (w·h, top row first) as an indexed picture.
inline QImage Picture(const std::uint8_t* plane, int width, int height, const QList<QRgb>& colours) {
  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorTable(colours);
  for (int row = 0; row < height; ++row)
    std::memcpy(image.scanLine(row), plane + static_cast<std::size_t>(row) * width, static_cast<std::size_t>(width));
  return image;
}

// One plane of codes as a picture of 32-bit pixels, each code looked up in
// the table's first 16 colours.
inline QImage TrueColourPicture(const std::uint8_t* plane, int width, int height, const QList<QRgb>& colours) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    const std::uint8_t* in = plane + static_cast<std::size_t>(row) * width;
    for (int x = 0; x < width; ++x) out[x] = colours[in[x] & 15];
  }
  return image;
}

}  // namespace plainpar
