// The sectioned import files: profile sections read once, the plate list and
// the field cuts.

#include "dataimport/gathrin/GeneFiles.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Shared.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace gathrin {

namespace {

// Loads whole profile sections into memory, builds the checked plate list from them, and supplies
// the text helpers for cutting, name cleaning and CR LF output. A ProfileSection reads the file
// only in its constructor; look-ups then go to its map and do not see later changes to the file.
// The plate list takes its barcodes from such a section and checks them one by one against the
// database, giving up the whole list at the first failure.
constexpr std::size_t kValueLimit = 34998;
constexpr int kListLimit = 11000;
const char* const kCaption = "Import Genes";

bool IsEnd(const std::string& value) {
  return strcasecmp(value.c_str(), "END") == 0;
}

bool WriteConverted(const std::string& path, const std::string& text, const char* mode) {
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), mode);
  if (!f) return false;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    // Both callers open the file in binary mode, so the CR is added here: "a\nb" is written as
    // four bytes. Text passed in should carry bare "\n", since a CR already present is kept and a
    // second one added.
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the condition so that the file is closed even after a short write, and a
  // failure while flushing counts as well.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

ProfileSection::ProfileSection(const std::string& file, const std::string& section) {
  std::error_code error;
  const auto size = std::filesystem::file_size(platform::ResolvePath(file), error);
  // A file whose size cannot be read leaves the map empty, so its keys all read as missing.
  if (error) return;
  // A section's entries never take more room than the file.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 2, '\0');
  const std::uint32_t got = platform::GetPrivateProfileSection(section.c_str(), buffer.data(),
                                                               static_cast<std::uint32_t>(buffer.size()), file);
  std::size_t at = 0;
  // The buffer holds entries that each end in a null, with an empty entry after the last. For
  // "A=1", "B=2" the position goes 0, 4, 8 and the loop stops at the null there.
  while (at < got && buffer[at] != '\0') {
    const std::string entry(buffer.data() + at);
    at += entry.size() + 1;
    // Only the first "=" separates key and value, so a value may itself contain "=".
    const auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string value = entry.substr(equals + 1);
    if (value.size() > kValueLimit) value.resize(kValueLimit);
    // The first of two equal keys counts.
    values_.emplace(entry.substr(0, equals), std::move(value));
  }
}

std::string ProfileSection::Value(const std::string& key) const {
  const auto found = values_.find(key);
  // Missing, END and a truly empty value all come back as empty text; Has tells an empty value
  // from the other two.
  if (found == values_.end() || IsEnd(found->second)) return {};
  return found->second;
}

bool ProfileSection::Has(const std::string& key) const {
  const auto found = values_.find(key);
  return found != values_.end() && !IsEnd(found->second);
}

std::vector<std::string> ProfileSection::NumberedList(const std::string& prefix) const {
  std::vector<std::string> list;
  for (int n = 1; n <= kListLimit; ++n) {
    const std::string key = prefix + std::to_string(n);
    // A gap ends the list: with PLATE1, PLATE2 and PLATE4 only two values are returned. An empty
    // value does not end it and is added as empty text.
    if (!Has(key)) break;
    list.push_back(Value(key));
  }
  return list;
}

int WellsPerPlate(const std::string& file) {
  const int rows = platform::GetPrivateProfileInt("PLATES", "NUM_ROWS", 0, file);
  const int columns = platform::GetPrivateProfileInt("PLATES", "NUM_COLS", 0, file);
  if (rows <= 0 || columns <= 0) return 96;
  return rows * columns;
}

bool ListedPlate::Exported() const {
  return std::atoi(tag.c_str()) > 0;
}

int ReadPlateList(const DBInfo* info, const std::string& file, std::vector<ListedPlate>& plates) {
  plates.clear();
  const std::vector<std::string> barcodes = ProfileSection(file, "PLATES").NumberedList("PLATE");
  if (barcodes.empty()) {
    shared::Error("There are no valid plates in the file: \n\n" + file +
                      "\n\nPlate numbers should be contiguous starting with 1.\nFor example: \n\n[PLATES]\n"
                      "PLATE1=MyPlateBarcode1\nPLATE2=MyPlateBarcode2\nPLATE3=MyPlateBarcode3\n\n"
                      "Please review the file and try again.",
                  kCaption);
    return 0;
  }
  const std::string query = shared::FormatSQL("SELECT NumericID, Tag FROM &1.tblPlate WHERE Barcode = ",
                                              info ? info->database : std::string());
  for (const std::string& barcode : barcodes) {
    if (barcode.size() != 8) {
      shared::Error("There is no plate with barcode '" + barcode + "' in the database." +
                        "\nPlate barcodes should be 8 characters in length.\n\nPlease review the file and try again.",
                    kCaption);
      plates.clear();
      return 0;
    }
    ListedPlate plate{barcode, {}, {}};
    // Nothing is shown from here when the look-up itself fails; a look-up that succeeds without
    // finding a plate gets its message below.
    if (!LookupIdAndTag(info, query, barcode, plate.id, plate.tag)) {
      plates.clear();
      return 0;
    }
    if (plate.id.empty() || plate.id == "0") {
      shared::Error("There is no plate with barcode '" + barcode + "' in the database." +
                        "\n\nPlease review the file and try again.",
                    kCaption);
      plates.clear();
      return 0;
    }
    plates.push_back(std::move(plate));
  }
  return 1;
}

std::string CutCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0, characters = 0;
  while (at < text.size() && characters < count) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length of the sequence; a byte that is no valid lead counts as one
    // character. Cutting "aéb" to 2 moves the position to 1 and then 3, which keeps "aé" whole.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    at += length;
    ++characters;
  }
  return at >= text.size() ? text : text.substr(0, at);
}

std::string TreatName(const std::string& name) {
  std::string treated = TrimWhite(name);
  if (!treated.empty() && treated.back() == '"') {
    treated.pop_back();
    // Trimmed again because blanks may have stood before the quote: `Abc "` first becomes `Abc `
    // and then `Abc`. Only one quote is removed.
    treated = TrimWhite(treated);
  }
  return treated;
}

bool AppendTextFile(const std::string& path, const std::string& text) {
  return WriteConverted(path, text, "ab");
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  return WriteConverted(path, text, "wb");
}

}  // namespace gathrin
