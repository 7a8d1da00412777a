// GIF87a pictures of 8-bit element DIBs: the rows flipped to top-down and
// unpadded, then coded with the variable-length-code LZW of GIF. The code
// width grows after a code is written and before its string is added, as
// decoders read it; strings are found by hashing, so coding is linear in
// the pixels.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "analysislib/Spotline.h"
#include "platform/core/Paths.h"

namespace spotline {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
// Codes 0 to 255 are the single pixels and the next two are control codes, which leaves 258 to
// 4095 for strings.
constexpr int kFirstFree = 258;
constexpr int kMaxBits = 12;
constexpr int kTableCodes = 4096;
// The string table as an open-addressed hash of 32-bit entries: the
// string's prefix code and added pixel above its own code. A table four
// times the codes it can hold keeps the probes short, and at 64 KiB it stays
// in the processor's near caches while it is searched once per pixel.
constexpr int kHashBits = 14;
constexpr std::uint32_t kHashMask = (1u << kHashBits) - 1;
constexpr int kCodeBits = 12;
constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
static_assert(kCodeBits + 8 + kCodeBits <= 32, "prefix code, pixel and code share one entry");
// A sub-block's length is stored in one byte, so this may not exceed 255.
constexpr int kSubBlock = 254;

// Appends one picture's code stream to the given vector. An object serves a single Code call,
// because Code does not empty the table when it starts.
class LzwCoder {
 public:
  explicit LzwCoder(std::vector<std::uint8_t>& out) : out_(out) { ResetTable(); }

  void Code(const std::uint8_t* pixels, std::size_t count) {
    Write(kClearCode);
    if (count == 0) {
      Write(kEndCode);
      Finish();
      return;
    }
    // current is the code of the longest known string ending at the last pixel read. Pixels 5, 5,
    // 5 give codes 256, 5, 258, 257: the second 5 finds no string, so 5 is written and 258 added,
    // and the third then matches 258.
    std::uint32_t current = pixels[0];
    for (std::size_t i = 1; i < count; ++i) {
      const std::uint32_t pixel = pixels[i];
      const std::uint32_t key = (current << 8) | pixel;
      // An entry is never 0: the codes added start at kFirstFree.
      std::uint32_t slot = (key * 2654435761u) >> (32 - kHashBits);
      // The search ends because at most 3838 of the 16384 slots are filled. On a miss, slot is
      // left at the empty place where the new string goes.
      std::uint32_t entry;
      while ((entry = table_[slot]) != 0 && entry >> kCodeBits != key) slot = (slot + 1) & kHashMask;
      if (entry) {
        current = entry & kCodeMask;
        continue;
      }
      Write(static_cast<int>(current));
      if (next_ < kTableCodes) {
        table_[slot] = key << kCodeBits | static_cast<std::uint32_t>(next_++);
      } else {
        // The clear code still goes out in 12 bits and Write then returns to 9. The string just
        // missed is not added; coding restarts from its last pixel.
        Write(kClearCode);
        ResetTable();
      }
      current = pixel;
    }
    Write(static_cast<int>(current));
    Write(kEndCode);
    Finish();
  }

 private:
  void ResetTable() {
    std::fill(std::begin(table_), std::end(table_), 0u);
    next_ = kFirstFree;
  }

  // Packs codes from the low bit up. Code 256 in 9 bits gives byte 0 and leaves one bit set; code
  // 5 then gives byte 11 and leaves two bits.
  void Write(int code) {
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
    if (code == kClearCode) {
      // Once string 511 is added, next_ is 512: the next code is still written in 9 bits and those
      // after it in 10. At 12 bits the width stays.
      width_ = 9;
    } else if (next_ > (1 << width_) - 1 && width_ < kMaxBits) {
      ++width_;
    }
  }

  void Byte(std::uint8_t b) {
    block_[blockFill_++] = b;
    if (blockFill_ == kSubBlock) FlushBlock();
  }

  void FlushBlock() {
    // A block of length 0 would end the picture data early.
    if (!blockFill_) return;
    out_.push_back(static_cast<std::uint8_t>(blockFill_));
    out_.insert(out_.end(), block_, block_ + blockFill_);
    blockFill_ = 0;
  }

  void Finish() {
    // The unused high bits of the last byte are zero.
    if (bitCount_ > 0) Byte(static_cast<std::uint8_t>(bits_));
    bits_ = 0;
    bitCount_ = 0;
    FlushBlock();
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t table_[1u << kHashBits];
  int next_ = kFirstFree;
  int width_ = 9;
  std::uint64_t bits_ = 0;
  int bitCount_ = 0;
  std::uint8_t block_[kSubBlock];
  int blockFill_ = 0;
};

void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

CBmpToGif::CBmpToGif(const CBmpToGif& other) = default;
CBmpToGif& CBmpToGif::operator=(const CBmpToGif& other) = default;
CBmpToGif::~CBmpToGif() = default;

// Derives the geometry without checking it. Rows are stored in multiples of 4 bytes, so a width of
// 10 has 2 bytes of padding. A biClrUsed of 0 counts as no palette, so the header must carry the
// real number. Returns whether rows are padded, not success.
int CBmpToGif::InitConversion(const void* dib) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  width_ = header.biWidth;
  height_ = header.biHeight;
  pixelOffset_ = header.biSize + 4 * static_cast<std::size_t>(header.biClrUsed);
  rowPadding_ = width_ % 4 ? 4 - width_ % 4 : 0;
  totalPadding_ = static_cast<std::size_t>(height_) * rowPadding_;
  return rowPadding_ ? 1 : 0;
}

// The first success fixes the geometry; later calls ignore their arguments and only report ready_.
// Pictures converted afterwards must therefore share that size and palette length.
int CBmpToGif::Initialize(const void* dib, std::size_t size) {
  if (!firstCall_) return ready_ ? 1 : 0;
  if (!dib || size < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  // Only what the element pictures are: 8 bits, bottom row first, the
  // pixels inside the given size.
  if (header.biBitCount != 8 || header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > 0xFFFF ||
      header.biHeight > 0xFFFF)
    return 0;
  InitConversion(dib);
  const std::size_t stored = static_cast<std::size_t>(width_ + rowPadding_) * height_;
  if (size < pixelOffset_ + stored) return 0;
  const std::size_t need = size - totalPadding_;
  if (buffer_.size() < need) buffer_.resize(need);
  firstCall_ = false;
  ready_ = true;
  return 1;
}

int CBmpToGif::FlipAndUnPadBMPBuffer(std::uint8_t* destination, const void* dib) {
  const auto* source = static_cast<const std::uint8_t*>(dib) + pixelOffset_;
  // The space before the pixels is left unwritten; Encode starts reading at the same offset.
  std::uint8_t* target = destination + pixelOffset_;
  const std::size_t stride = static_cast<std::size_t>(width_ + rowPadding_);
  for (int i = 0; i < height_; ++i)
    std::memcpy(target + static_cast<std::size_t>(height_ - 1 - i) * width_, source + i * stride, width_);
  return 1;
}

// No size is passed, so dib must be at least as large as the geometry from Initialize implies.
bool CBmpToGif::Encode(const void* dib, int colorFlag, std::vector<std::uint8_t>& out) {
  if (!ready_ || !dib) return false;
  FlipAndUnPadBMPBuffer(buffer_.data(), dib);
  const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  out.clear();
  out.reserve(800 + pixels / 2);
  const char signature[] = "GIF87a";
  out.insert(out.end(), signature, signature + 6);
  Put16(out, width_);
  Put16(out, height_);
  // The high bit announces a global colour table and the low three bits, 7, give it 2^8 = 256
  // entries, as many as the loop below writes.
  out.push_back(0xE7);
  out.push_back(0);
  out.push_back(0);
  const RGBQUAD* table = colorFlag ? GetLutPseudo() : GetLutHeat();
  for (int k = 0; k < 256; ++k) {
    // Sixteen colours repeat through the table, so pixel value 35 shows entry 3.
    const RGBQUAD& e = table[k % 16];
    out.push_back(e.rgbRed);
    out.push_back(e.rgbGreen);
    out.push_back(e.rgbBlue);
  }
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width_);
  Put16(out, height_);
  out.push_back(0x07);
  // The minimum code size: 8 bits puts the clear code at 256 and the first code width at 9, as
  // LzwCoder assumes.
  out.push_back(8);
  // On the heap because the coder contains its 64 KiB table.
  auto coder = std::make_unique<LzwCoder>(out);
  coder->Code(buffer_.data() + pixelOffset_, pixels);
  // The empty block ends the picture data and the next byte ends the file.
  out.push_back(0x00);
  out.push_back(0x3B);
  return true;
}

int CBmpToGif::Convert(const void* dib, const std::string& fileName, int colorFlag) {
  if (!ready_) return 0;
  std::vector<std::uint8_t> bytes;
  // Coding comes before opening, so a failure here leaves an existing file untouched.
  if (!Encode(dib, colorFlag, bytes)) return 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::ResolvePath(fileName).c_str(), "wb"));
  if (!file) {
    ready_ = false;
    return 0;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  return 1;
}

// Writes at position, then advances it and adds to count, so calls can be chained. If the picture
// exceeds room, neither changes.
int CBmpToGif::ConvertToStream(const void* dib, std::uint8_t*& position, std::size_t room, int colorFlag, long& count) {
  if (!ready_) return 0;
  std::vector<std::uint8_t> bytes;
  if (!position || !Encode(dib, colorFlag, bytes) || bytes.size() > room) return 0;
  std::memcpy(position, bytes.data(), bytes.size());
  position += bytes.size();
  count += static_cast<long>(bytes.size());
  return 1;
}

int CBmpToGif::CreateGifFileName(const std::string& directory, const std::string& name, int number, int channel2,
                                 std::string& fileName) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", number);
  // Number 42 with channel2 set gives name_00042b.gif; numbers over five digits keep all of them.
  fileName = directory + "\\" + name + "_" + digits + (channel2 ? "b" : "a") + ".gif";
  return 1;
}

}  // namespace spotline
