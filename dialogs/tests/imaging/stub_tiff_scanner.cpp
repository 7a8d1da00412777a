// A stand-in for the scanner programs in the imaging tests. It appends its
// arguments to the file named by STUB_SCANNER_RECORD (one per line, then
// "--end--") and writes the slide's two channel images as the real programs
// name them: "-path <folder> -kivid <barcode>" or "/Path:<folder><barcode>_"
// give 16-bit TIFF images "_1.tif" and "_2.tif" whose text tags carry the
// scan settings (the PMT of "/PMT2=" on channel 1 and of "/PMT1=" on
// channel 2, else 650); a program named "scanner" writes ".1" and ".2"
// instead, which are no TIFF files. With STUB_SCANNER_KEEP set, images that
// are already there are left as they are.
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Unix(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool WriteTiff(const std::string& path, const std::string& pmt, int channel) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  const std::uint32_t width = 8, height = 4;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  const std::string host = "PMT=" + pmt + ";LaserPower=" + (channel == 1 ? "80" : "75") + ";";
  const std::string description = std::string(channel == 1 ? "532" : "635") + " [nm]";
  TIFFSetField(tiff, TIFFTAG_HOSTCOMPUTER, host.c_str());
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
  TIFFSetField(tiff, TIFFTAG_ARTIST, "Temperature=23.5");
  TIFFSetField(tiff, TIFFTAG_MODEL, "GenePix 4000B [40123]");
  std::vector<std::uint16_t> row(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint16_t>(1000 * channel + x + y);
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* record = std::getenv("STUB_SCANNER_RECORD")) {
    std::ofstream out(record, std::ios::app);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    out << "--end--\n";
  }
  std::string prefix, pmtCy3 = "650", pmtCy5 = "650", folder, barcode;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-path" && i + 1 < argc)
      folder = argv[++i];
    else if (a == "-kivid" && i + 1 < argc)
      barcode = argv[++i];
    else if (a.rfind("/Path:", 0) == 0)
      prefix = a.substr(6);
    else if (a.rfind("/PMT1=", 0) == 0)
      pmtCy5 = a.substr(6);
    else if (a.rfind("/PMT2=", 0) == 0)
      pmtCy3 = a.substr(6);
  }
  if (prefix.empty()) prefix = folder + barcode + "_";
  prefix = Unix(prefix);
  const bool brontel = std::filesystem::path(argv[0]).filename().string().rfind("scanner", 0) == 0;
  const bool keep = std::getenv("STUB_SCANNER_KEEP") != nullptr;
  for (int channel = 1; channel <= 2; ++channel) {
    const std::string base = prefix.substr(0, prefix.size() - 1);
    const std::string path = brontel ? base + "." + std::to_string(channel) : prefix + std::to_string(channel) + ".tif";
    if (keep && std::filesystem::exists(path)) continue;
    if (brontel) {
      std::ofstream(path) << "raw channel " << channel;
    } else if (!WriteTiff(path, channel == 1 ? pmtCy3 : pmtCy5, channel)) {
      return 1;
    }
  }
  return 0;
}
