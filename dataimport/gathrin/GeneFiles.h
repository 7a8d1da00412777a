#pragma once
// What the sectioned import files (version 2.3 gene files, gene source
// files, PCR status files) share: their reading as profile files, the plate
// list with its checks, and the cutting of list fields.

#include <map>
#include <string>
#include <vector>

#include "dataimport/Gathrin.h"

namespace gathrin {

// Compares section and key names as the profile functions do.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// One section of a profile file read at once (each profile call reads the
// whole file again, and these files have thousands of keys). Values are
// trimmed, lose one pair of enclosing quotes, are cut to 34998 characters,
// and END (any case) reads as missing.
class ProfileSection {
 public:
  ProfileSection(const std::string& file, const std::string& section);
  // The value, or the empty text when missing.
  std::string Value(const std::string& key) const;
  bool Has(const std::string& key) const;
  // prefix1, prefix2, ... up to the first missing number, at most 11000.
  std::vector<std::string> NumberedList(const std::string& prefix) const;

 private:
  std::map<std::string, std::string, NoCaseLess> values_;
};

// Rows times columns of the PLATES section; 96 when either is absent or 0.
int WellsPerPlate(const std::string& file);

struct ListedPlate {
  std::string barcode;
  std::string id;
  std::string tag;
  bool Exported() const;  // a positive Tag: handed to the customer
};

// Reads PLATES/PLATE1... and checks every barcode (8 characters, present in
// tblPlate), with the messages under "Import Genes"; 0 after a message or a
// failed look-up, nothing written.
int ReadPlateList(const DBInfo* info, const std::string& file, std::vector<ListedPlate>& plates);

// The text cut to at most count characters (UTF-8 sequences kept whole).
std::string CutCharacters(const std::string& text, std::size_t count);
// A name that ends in a double quote once trimmed loses it and the blanks.
std::string TreatName(const std::string& name);

// Appends text to a file in text mode (each "\n" as CR LF), creating it;
// false when it cannot be opened.
bool AppendTextFile(const std::string& path, const std::string& text);
// Creates or empties the file and writes text in text mode.
bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace gathrin
