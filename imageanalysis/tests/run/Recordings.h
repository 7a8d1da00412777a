/*
 * Writes one image per call, either as raw pixels behind a 12-byte header or as a 16-bit grey
 * TIFF, so a pair of recordings takes two calls.
 */
#pragma once
// A slide's two recordings written to files: the own format (.1, .2) and
// TIFF pairs.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "imageanalysis/duroviv/Image16.h"

namespace duroviv::runtest {

namespace fs = std::filesystem;

inline void WriteOwn(const fs::path& p, const Image16& image) {
  std::ofstream out(p, std::ios::binary);
  // Four bytes are written from a three-letter literal, so its terminating zero belongs to the
  // mark.
  out.write("QEL", 4);
  const std::int32_t size[2] = {image.Width(), image.Height()};
  out.write(reinterpret_cast<const char*>(size), 8);
  out.write(reinterpret_cast<const char*>(image.Pixels()), static_cast<std::streamsize>(2 * image.PixelCount()));
}

inline void WriteTiff(const fs::path& p, const Image16& image, const char* wavelength) {
  TIFF* tif = TIFFOpen(p.c_str(), "w");
  // A failed assertion leaves this helper but not the calling test, which goes on without the
  // file.
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.Width());
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.Height());
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  // The wavelength travels in the description: "635" becomes "635[nm]".
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, (std::string(wavelength) + "[nm]").c_str());
  for (int y = 0; y < image.Height(); ++y) TIFFWriteScanline(tif, const_cast<std::uint16_t*>(image.Row(y)), y, 0);
  TIFFClose(tif);
}

}  // namespace duroviv::runtest
