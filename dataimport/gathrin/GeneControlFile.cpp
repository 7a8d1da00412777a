// The gene import control file: a profile file naming the data file's
// columns in order, the import's options and the data file last chosen.

#include <cctype>
#include <cstdlib>

#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Profile.h"

namespace gathrin {

namespace {

// Reads and writes the GENERAL, FIELDS and DATA sections of a gene import control file through the
// profile functions. The import's reader stops at the first fault and hands back the message texts
// instead of showing them. The editing reader is more lenient: it drops column names it does not
// know and only reports success or failure. Both match names against one field table, whose
// positions serve as field numbers. The writer numbers the columns from Field1 without gaps,
// because both readers stop at the first number that is missing.
constexpr std::uint32_t kBufferSize = 259;
// Handed to the profile call as the default, so a stored value of exactly "DONE" also reads as
// missing; under FIELDS it ends the list. The comparisons with it are case-sensitive.
const char* const kMissing = "DONE";

// A value as the import reads it; "DONE" when the key is missing.
std::string ReadValue(const char* section, const std::string& key, const std::string& path) {
  char buffer[kBufferSize];
  platform::GetPrivateProfileString(section, key.c_str(), kMissing, buffer, kBufferSize, path);
  return buffer;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts are needed because std::tolower is undefined for negative values, which bytes above
  // 127 become where char is signed.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The index of the first display name from "first" on that matches, or -1.
int FindField(const std::string& name, std::size_t first) {
  const auto& table = GeneFieldTable();
  for (std::size_t i = first; i < table.size(); ++i)
    if (SameText(name, table[i].displayName)) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Positions matter: the import returns them as field numbers, and its code relies on 0, 1 and 2
// being Clone ID, Clone Source and Gene name. A row inserted further up shifts the numbers after
// it. Look-ups go by the first text, which must stay unique; the second may repeat, as "Name" does
// at 2, 24 and 29.
const std::vector<GeneField>& GeneFieldTable() {
  static const std::vector<GeneField> table{
      {"Clone ID", "CloneID", 20, 1},
      {"Clone Source", "CloneSrcID", 0, 1},
      {"Gene name", "Name", 255, 1},
      {"Accession Number", "AccessionNum", 40, 1},
      {"Description", "Description", 255, 1},
      {"Notes", "Comments", 255, 1},
      {"Alternate name", "AlternateName", 200, 1},
      {"Quorvane Clone ID", "QuorvaneCloneID", 10, 1},
      {"Locus", "Locus", 100, 1},
      {"Key words", "KeyWords", 200, 1},
      {"Gene families", "GeneFamilies", 100, 1},
      {"Source Name", "SourceID", 0, 1},
      {"Data Source", "DataSource", 40, 1},
      {"Reference ID", "ReferenceID", 80, 1},
      {"Exons", "Exons", 255, 2},
      {"Introns", "Introns", 255, 2},
      {"Start Site", "StartSite", 100, 2},
      {"Phenotypes", "Phenotypes", 255, 2},
      {"Is Putative", "IsPutative", 1, 2},
      {"Putative ID", "PutativeId", 40, 2},
      {"Gene Evidence", "GeneEvidence", 255, 2},
      {"Is Pseudo", "IsPseudo", 1, 2},
      {"Sequence ID (3')", "ExternalID", 40, 3},
      {"Quorvane Hit ID (3')", "HitID", 10, 3},
      {"Description (3')", "Name", 255, 3},
      {"EValue (3')", "EValue", -1, 3},
      {"Match Type (3')", "MatchType", 0, 3},
      {"Sequence ID (5')", "ExternalID", 40, 4},
      {"Quorvane Hit ID (5')", "HitID", 10, 4},
      {"Description (5')", "Name", 255, 4},
      {"EValue (5')", "EValue", -1, 4},
      {"Match Type (5')", "MatchType", 0, 4},
  };
  return table;
}

GeneControlRead ReadGeneControlForImport(const std::string& path) {
  GeneControlRead read;
  // Returns a copy of the result with the fault filled in. Fields gathered before the fault are
  // still in it, so a caller has to look at the fault first.
  auto refuse = [&read](GeneControlRead::Fault fault, std::string text, std::string caption, std::string line) {
    read.fault = fault;
    read.messageText = std::move(text);
    read.messageCaption = std::move(caption);
    read.errorLine = std::move(line);
    return read;
  };
  const std::string autoInsert = ReadValue("GENERAL", "Autoinsert", path);
  const std::string mode = ReadValue("GENERAL", "Mode", path);
  const std::string insertBy = ReadValue("GENERAL", "InsertBy", path);
  // Mode only has to be present here; its value is not passed on. InsertBy must be "Clone" in any
  // case, whereas the editing reader accepts other values too.
  if (autoInsert == kMissing || mode == kMissing || insertBy == kMissing || !SameText(insertBy, "Clone"))
    return refuse(GeneControlRead::kWrongFormat, "Wrong Control file format.", "", "Wrong Control file format.");
  read.autoInsert = std::atoi(autoInsert.c_str());

  // Clone ID and Clone Source are entered up front, so Field1 and Field2 are only checked in the
  // loop and not added again. With Field3=Locus the list becomes 0, 1, 8.
  read.fields = {0, 1};
  for (int n = 1;; ++n) {
    std::string value = ReadValue("FIELDS", "Field" + std::to_string(n), path);
    if (value == kMissing) break;
    value = TrimWhite(value);
    if (n == 1) {
      if (!SameText(value, "Clone ID"))
        return refuse(GeneControlRead::kNoCloneId, "Clone ID not found in Control file.\nImport terminated.",
                      "Import Genes", "Clone ID not found in Control file.");
      continue;
    }
    if (n == 2) {
      if (!SameText(value, "Clone Source"))
        return refuse(GeneControlRead::kNoCloneSource,
                      "Clone Source not found in Control file.\nCreate using UTILITIES - Administrator\nImport "
                      "terminated.",
                      "Import Genes",
                      "Clone Source not found in Control file.  Create using UTILITIES - Administrator");
      continue;
    }
    // Starting at 2 leaves out the two key columns, so a second "Clone ID" further down the list
    // is refused as unrecognized.
    const int index = FindField(value, 2);
    if (index < 0)
      return refuse(GeneControlRead::kUnrecognized,
                    "Can not recognize:  \"" + value + "\"\nin Control file.\nImport terminated.", "Import Genes",
                    "Can not recognize:  \"" + value + "\" in Control file.");
    if (index == 2) read.namePresent = 1;
    read.fields.push_back(static_cast<unsigned short>(index));
  }
  read.dataFile = ReadValue("DATA", "File", path);
  return read;
}

bool ReadGeneControlForEditing(const std::string& path, GeneControlEdit& edit) {
  const std::string autoInsert = ReadValue("GENERAL", "Autoinsert", path);
  const std::string mode = ReadValue("GENERAL", "Mode", path);
  const std::string insertBy = ReadValue("GENERAL", "InsertBy", path);
  const std::string file = ReadValue("DATA", "File", path);
  if (autoInsert == kMissing || mode == kMissing || insertBy == kMissing || file == kMissing) return false;
  // Filled apart from the caller's object and moved over only at the end, so edit keeps its old
  // contents when false is returned.
  GeneControlEdit out;
  out.cloneMode = SameText(insertBy, "Clone") ? 1 : 0;
  // Merge and replace exclude each other. InsertBy=Clone with Mode=Merge gives merge 1 and replace
  // 0; Clone with another mode gives merge 0 and replace 1; another InsertBy gives merge 1 and
  // replace 0 whatever the mode. "Merge" must match in case, "Clone" need not.
  const bool merge = out.cloneMode && mode == "Merge";
  out.merge = !out.cloneMode || merge ? 1 : 0;
  out.replace = out.cloneMode && !merge ? 1 : 0;
  out.autoInsert = std::atoi(autoInsert.c_str());
  out.dataFile = file;
  for (int n = 1;; ++n) {
    const std::string value = TrimWhite(ReadValue("FIELDS", "Field" + std::to_string(n), path));
    if (value == kMissing) break;
    // "Gene ID" is not in the field table, so it needs its own test. In clone mode it falls
    // through to the look-up, is not found and is dropped.
    if (!out.cloneMode && SameText(value, "Gene ID")) {
      out.fields.push_back("Gene ID");
      continue;
    }
    const int index = FindField(value, 0);
    // The table's spelling is stored instead of the file's, so "locus" comes back as "Locus".
    if (index >= 0) out.fields.push_back(GeneFieldTable()[static_cast<std::size_t>(index)].displayName);
  }
  edit = std::move(out);
  return true;
}

bool WriteGeneControlFile(const std::string& path, int autoInsert, const std::string& mode, const std::string& insertBy,
                          const std::vector<std::string>& fields, const std::string& dataFile) {
  // A failure of this first write ends the call before anything else is tried. Later failures are
  // only remembered in ok, and the remaining entries are still written.
  if (!platform::WritePrivateProfileString("GENERAL", "Autoinsert", autoInsert ? "1" : "0", path)) return false;
  bool ok = platform::WritePrivateProfileString("GENERAL", "Mode", mode.c_str(), path);
  // The write stands before "&& ok" so that an earlier failure does not short-circuit it away.
  ok = platform::WritePrivateProfileString("GENERAL", "InsertBy", insertBy.c_str(), path) && ok;
  // The list is written afresh, so that entries of a longer earlier list go.
  ok = platform::WritePrivateProfileString("FIELDS", nullptr, nullptr, path) && ok;
  for (std::size_t i = 0; i < fields.size(); ++i)
    ok = platform::WritePrivateProfileString("FIELDS", ("Field" + std::to_string(i + 1)).c_str(), fields[i].c_str(),
                                             path) &&
         ok;
  return StoreGeneControlDataFile(path, dataFile) && ok;
}

bool StoreGeneControlDataFile(const std::string& path, const std::string& dataFile) {
  return platform::WritePrivateProfileString("DATA", "File", dataFile.c_str(), path);
}

}  // namespace gathrin
