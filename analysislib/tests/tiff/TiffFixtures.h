// 16-bit greyscale scans as the tools a laboratory uses write them (tiffcp
// and ImageMagick: strips and tiles, no compression, LZW and deflate, one
// strip and several, both byte orders), and damaged ones, for the tests of
// both TIFF readers.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/Testing.h"

namespace tifffixtures {

namespace fs = std::filesystem;

// Depends on both row and column, so swapped axes or a shifted strip change the values. The
// largest is 199 * 31 + 299 * 7 + 5 = 8267, well within 16 bits yet using both bytes, so a wrong
// byte order shows as well.
inline std::uint16_t Pixel(int row, int col) { return static_cast<std::uint16_t>(row * 31 + col * 7 + 5); }

// Width and height not multiples of any strip or tile.
constexpr int kWidth = 300, kHeight = 200;

// Writes the reference scan that the other files are made from. The folder must exist already; an
// empty path is returned when the file can't be opened.
inline std::string Made(const fs::path& dir) {
  const std::string path = (dir / "made.tif").string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return "";
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // 200 rows in strips of 16 make 13 strips, the last with only 8 rows.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<std::uint16_t> row(kWidth);
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) row[c] = Pixel(r, c);
    TIFFWriteScanline(tif, row.data(), r, 0);
  }
  // The close writes out the remaining data and the directory, so the file can't be read before
  // it.
  TIFFClose(tif);
  return path;
}

struct Written {
  std::string name, path;
};

// The scan rewritten by each tool in each form; empty paths for those a
// tool could not write (the test says which).
inline std::vector<Written> GoodScans(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string made = Made(dir);
  const struct {
    const char* name;
    std::vector<std::string> args;  // between the input and the output
    bool magick;
  } forms[] = {
      {"tiffcp-none-one-strip", {"-c", "none", "-r", "200"}, false},
      {"tiffcp-none-strips", {"-c", "none", "-r", "7"}, false},
      {"tiffcp-lzw-strips", {"-c", "lzw", "-r", "9"}, false},
      {"tiffcp-lzw-one-strip", {"-c", "lzw", "-r", "200"}, false},
      {"tiffcp-deflate-strips", {"-c", "zip", "-r", "13"}, false},
      {"tiffcp-big-endian-lzw", {"-B", "-c", "lzw"}, false},
      {"tiffcp-tiles-none", {"-t", "-w", "64", "-l", "48", "-c", "none"}, false},
      {"tiffcp-tiles-lzw", {"-t", "-w", "128", "-l", "128", "-c", "lzw"}, false},
      {"tiffcp-tiles-deflate-big-endian", {"-B", "-t", "-w", "32", "-l", "16", "-c", "zip"}, false},
      {"magick-none", {"-depth", "16", "-compress", "None"}, true},
      {"magick-lzw", {"-depth", "16", "-compress", "LZW"}, true},
      {"magick-deflate-one-row-strips", {"-depth", "16", "-compress", "Zip", "-define", "tiff:rows-per-strip=1"}, true},
      {"magick-big-endian", {"-depth", "16", "-endian", "MSB", "-compress", "None"}, true},
      {"magick-tiles-lzw", {"-depth", "16", "-compress", "LZW", "-define", "tiff:tile-geometry=64x64"}, true},
  };
  std::vector<Written> out{{"libtiff", made}};
  for (const auto& f : forms) {
    const std::string path = (dir / (std::string(f.name) + ".tif")).string();
    // Both tools take the input first, then the options, and the output last.
    std::vector<std::string> argv{f.magick ? "convert" : "tiffcp", made};
    argv.insert(argv.end(), f.args.begin(), f.args.end());
    argv.push_back(path);
    // Both inserts go in just before the output path, so the order ends up as -type, Grayscale,
    // path.
    if (f.magick) argv.insert(argv.end() - 1, std::string("-type"));
    if (f.magick) argv.insert(argv.end() - 1, std::string("Grayscale"));
    std::string output;
    // A tool that is missing or fails leaves an empty path and doesn't stop the others.
    out.push_back({f.name, arrabel::testing::RunProgram(argv, &output) == 0 ? path : ""});
  }
  return out;
}

// A little-endian TIFF with its directory first and the given strips after
// it, so that cutting the file cuts pixel data and leaves the directory.
inline std::string WithDirectoryFirst(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                                      std::uint16_t compression, std::uint32_t rowsPerStrip,
                                      const std::vector<std::string>& strips, std::uint32_t ifdOffset = 8,
                                      std::int64_t offsetShift = 0) {
  // Builds the file byte by byte: an 8-byte header, the directory at byte 8, the strip arrays if
  // there are several strips, then the strips. ifdOffset and offsetShift change only the pointers
  // written, never where the parts lie, which is how a file gets an offset that leads nowhere. At
  // least one strip is needed.
  std::string f;
  auto u16 = [&](std::uint16_t v) { f += static_cast<char>(v & 0xFF), f += static_cast<char>(v >> 8); };
  auto u32 = [&](std::uint32_t v) { u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16)); };
  const std::uint16_t entries = 9;
  // Header, entry count, nine entries of 12 bytes and the link to the next directory: 8 + 2 + 108
  // + 4 = 122.
  const std::uint32_t dirEnd = 8 + 2 + entries * 12 + 4;
  // Offset and count arrays only for several strips; one strip's are in
  // its entries.
  const auto n = static_cast<std::uint32_t>(strips.size());
  // Each strip needs 4 bytes for its offset and 4 for its size, so four strips move the data from
  // byte 122 to 154.
  const std::uint32_t arrays = dirEnd, dataStart = arrays + (n > 1 ? 8 * n : 0);
  f += "II";
  u16(42);
  u32(ifdOffset);
  u16(entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag), u16(type), u32(count);
    // A single 16-bit value sits in the first two bytes of the 4-byte value field, and the rest is
    // padded with zeros.
    if (type == 3 && count == 1) {
      u16(static_cast<std::uint16_t>(value)), u16(0);
    } else {
      u32(value);
    }
  };
  // The entries go in ascending order of tag, as TIFF demands; a new one must keep that order and
  // raise the entry count, on which the offsets depend.
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 1, bits);
  entry(259, 3, 1, compression);
  entry(262, 3, 1, 1);
  entry(273, 4, n, n == 1 ? static_cast<std::uint32_t>(dataStart + offsetShift) : arrays);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, rowsPerStrip);
  // The size written is that of the strip as given, so a strip shortened beforehand has a matching
  // size and the fault appears only when it is decoded.
  entry(279, 4, n, n == 1 ? static_cast<std::uint32_t>(strips[0].size()) : arrays + 4 * n);
  // A zero link marks this as the last directory.
  u32(0);
  std::uint32_t at = dataStart;
  if (n > 1) {
    for (const auto& s : strips)
      u32(static_cast<std::uint32_t>(at + offsetShift)), at += static_cast<std::uint32_t>(s.size());
    for (const auto& s : strips) u32(static_cast<std::uint32_t>(s.size()));
  }
  for (const auto& s : strips) f += s;
  return f;
}

// The raw strips of a file.
inline std::vector<std::string> RawStrips(const std::string& path) {
  // Stays empty when the file can't be opened. The strips are copied as stored, still compressed,
  // so they can be put into another file unchanged.
  std::vector<std::string> strips;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return strips;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::string data(static_cast<std::size_t>(TIFFRawStripSize(tif, s)), '\0');
    TIFFReadRawStrip(tif, s, data.data(), static_cast<tmsize_t>(data.size()));
    strips.push_back(data);
  }
  TIFFClose(tif);
  return strips;
}

// Files no reader may take for a scan, each with the reason.
inline std::vector<Written> DamagedScans(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string made = Made(dir);
  std::string output;
  const std::string lzw = (dir / "lzw-source.tif").string(), zip = (dir / "zip-source.tif").string();
  // 200 rows at 50 a strip give four strips, so there is a strip 1 to garble and a last one to
  // cut.
  arrabel::testing::RunProgram({"tiffcp", "-c", "lzw", "-r", "50", made, lzw}, &output);
  arrabel::testing::RunProgram({"tiffcp", "-c", "zip", "-r", "50", made, zip}, &output);
  const std::vector<std::string> plain = RawStrips(made), lzwStrips = RawStrips(lzw), zipStrips = RawStrips(zip);
  std::string whole;
  // Uncompressed strips simply follow one another, so joined they form a valid single strip of 300
  // * 200 * 2 = 120000 bytes.
  for (const auto& s : plain) whole += s;
  // Takes the strips by value, so the caller's list stays whole for the other cases.
  auto cutLast = [](std::vector<std::string> strips) {
    strips.back().resize(strips.back().size() / 2);
    return strips;
  };
  std::vector<std::string> garbled = lzwStrips;
  // The first 8 bytes stay as they were, so the strip starts out as proper LZW data and goes wrong
  // only further in.
  for (std::size_t i = 8; i < garbled[1].size(); ++i) garbled[1][i] = static_cast<char>(0xFF);
  const std::string plainFile = WithDirectoryFirst(kWidth, kHeight, 16, 1, kHeight, {whole});
  // The cut files keep their whole directory: cut-pixel-data loses 40000 bytes the directory still
  // counts, and cut-lzw-file ends at byte 400, 246 bytes into its data. In huge-row one row is
  // 46608 * 65535 bits, more than a signed 32-bit number holds. The shift of 1 << 24 points about
  // 16 million bytes in, far past the end.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut-pixel-data", plainFile.substr(0, plainFile.size() - whole.size() / 3)},
      {"cut-lzw", WithDirectoryFirst(kWidth, kHeight, 16, COMPRESSION_LZW, 50, cutLast(lzwStrips))},
      {"cut-lzw-file", WithDirectoryFirst(kWidth, kHeight, 16, COMPRESSION_LZW, 50, lzwStrips).substr(0, 400)},
      {"cut-deflate", WithDirectoryFirst(kWidth, kHeight, 16, COMPRESSION_ADOBE_DEFLATE, 50, cutLast(zipStrips))},
      {"garbled-lzw", WithDirectoryFirst(kWidth, kHeight, 16, COMPRESSION_LZW, 50, garbled)},
      {"offset-past-the-end", WithDirectoryFirst(kWidth, kHeight, 16, 1, kHeight, {whole}, 8, 1 << 24)},
      {"ifd-past-the-end", WithDirectoryFirst(kWidth, kHeight, 16, 1, kHeight, {whole}, 1 << 24)},
      {"huge-row", WithDirectoryFirst(46608, 2, 65535, 1, 2, {whole})},
      {"huge-image", WithDirectoryFirst(0x7FFFFFFF, 0x7FFFFFFF, 16, 1, 1, {whole})},
      {"zero-width", WithDirectoryFirst(0, kHeight, 16, 1, kHeight, {whole})},
  };
  std::vector<Written> out;
  for (const auto& c : cases) {
    const std::string path = (dir / (std::string(c.name) + ".tif")).string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    out.push_back({c.name, path});
  }
  return out;
}

}  // namespace tifffixtures
