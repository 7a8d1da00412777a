#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Exports.h"

namespace panelry {
namespace {

// Numbers from 10000 on continue in base 36 at A000 (10000 + 456560 is
// 36^3 * 10), so the four characters reach ZZZZ at kMaxBarcodeNumber.
constexpr long kBase36Offset = 456560;

std::string NumberText(long number) {
  if (number < 10000) {
    char text[8];
    std::snprintf(text, sizeof text, "%04ld", number);
    return text;
  }
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(4, '0');
  long value = number + kBase36Offset;
  for (int i = 3; i >= 0 && value > 0; --i, value /= 36) text[i] = kDigits[value % 36];
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The hierarchy library binds it by name, the receiving library by ordinal.
platform::ExportRegistration generateBarcode("Panelry", "GenerateBarcode", platform::Guarded<&GenerateBarcode>, 48);

}  // namespace

namespace Common {

std::string BuildBarcode(const std::string& prefix, long number, const std::string& type) {
  // A negative id has no barcode; the "-" would also corrupt its number part.
  if (number < 0) return {};
  if (number > kMaxBarcodeNumber) {
    shared::Error("Maximum number of barcodes reached.\nPlease contact System Administrator. Common::BuildBarcode");
    return {};
  }
  const std::string numberText = NumberText(number);
  const char check = shared::ComputeChecksumChar(prefix + type + numberText);
  return Upper(prefix + type + check + numberText);
}

}  // namespace Common

extern "C" void GenerateBarcode(const char* prefix, long number, const char* type, char* out) {
  if (!out) return;
  try {
    const std::string barcode = Common::BuildBarcode(prefix ? prefix : "", number, type ? type : "");
    std::memcpy(out, barcode.c_str(), barcode.size() + 1);
  } catch (...) {
    out[0] = '\0';
  }
}

std::string ShortenBarcode(const std::string& barcode) {
  return barcode.size() > 5 ? barcode.substr(barcode.size() - 4) : barcode;
}

int FindCommandBarcode(const std::string& scanned) {
  if (scanned.size() != 8) return -1;
  const std::string upper = Upper(scanned);
  for (std::size_t i = 0; i < std::size(CommandBarcodes); ++i)
    if (upper == CommandBarcodes[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace panelry
