// The barcode of an object: prefix, type, check character and number.

#include <cctype>
#include <cstdio>

#include "common/SharedText.h"

namespace shared {
namespace {

// Numbers from 10000 on continue in base 36 at A000 (10000 + 456560 is
// 36^3 * 10), so the four characters reach ZZZZ at kBarcodeNumberLimit.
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

}  // namespace

std::optional<std::string> ComposeBarcode(const std::string& prefix, long number, const std::string& type) {
  // A negative id has no barcode; the "-" would also corrupt its number part.
  if (number < 0) return std::string();
  if (number > kBarcodeNumberLimit) return std::nullopt;
  const std::string numberText = NumberText(number);
  const char check = ComputeChecksumChar(prefix + type + numberText);
  std::string barcode = prefix + type + check + numberText;
  for (char& c : barcode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return barcode;
}

}  // namespace shared
