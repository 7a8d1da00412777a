// The scanner configuration of a workstation. It lives in the machine's
// registry, so every workstation keeps its own PMTs and calibration; only
// the scan types and the hybridization-type links come from the database.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"

namespace panelry {
namespace {

// Keeps a workstation's scanner settings under one machine registry key, reads the scan types and
// hybridization links from the database, and finds the installed scanner program. Initialize must
// run first: it stores the connection and slide data and loads the scan type names, whose
// positions are the indexes the PMT methods take and whose text is also the registry subkey.
// Settings pass through ReadValue and WriteValue, which open and close the key on each call. A
// setting that cannot be read comes back empty, and the PMT and date methods turn that into "Not
// Set".
constexpr const char* kNotSet = "Not Set";
constexpr const char* kProduction = "KIVProduction";
// The machine's key that holds the configuration.
constexpr const char* kRegistryBase = "SOFTWARE\\BRONTEL\\Scanner Configuration\\";
// A value is read into a buffer of this many bytes; a longer one reads as empty.
constexpr std::uint32_t kValueBytes = 260;

std::string OrNotSet(const std::string& value) {
  return value.empty() ? kNotSet : value;
}

// A program file named as the registry or the installation writes it.
bool ProgramFileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // With the error code overload, a path that is missing or cannot be examined gives false instead
  // of throwing.
  return std::filesystem::is_regular_file(platform::ResolveProgram(path), ec);
}

// A missing key, a missing value and a stored empty value all come back as an empty string, so
// callers cannot tell them apart.
std::string ReadMachineValue(const std::string& keyPath, const char* valueName) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS)
    return {};
  char data[kValueBytes];
  // Goes in as the buffer's capacity and comes back as the number of bytes the value takes.
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, valueName, &type, data, &size);
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS) return {};
  // Built from the byte count, because registry text may be stored with or without its terminator.
  // Three bytes "A", "B", zero become "AB" once the loop below has run.
  std::string value(data, size);
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return platform::ExpandEnvironmentStrings(value);
}

// An id from the first statement, then the name that the second statement
// (ending in "= ") gives for it, trailing blanks removed; false when the
// connection fails, the id is null or missing, or the name cannot be read.
bool ReadIdThenName(const std::string& connect, const std::string& idSql, const std::string& nameSql, int& id,
                    std::string& name) {
  id = 0;
  name.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return false;
  shared::CDBVariant value;
  const bool read = QueryScalarVariant(db, shared::FormatSQL(idSql, kProduction), value);
  // Tested before the id is used, since a null variant holds no number; id is still 0 on this way
  // out.
  if (!read || value.m_dwType == shared::CDBVariant::DBVT_NULL) {
    shared::CloseDb(db);
    return false;
  }
  // The driver may deliver the number as text, so "12" is converted to 12; otherwise the variant's
  // long is taken.
  id = static_cast<int>(value.m_dwType == shared::CDBVariant::DBVT_STRING ? std::atol(value.m_strVal.c_str())
                                                                          : value.m_lVal);
  std::string text;
  const bool named = QueryScalarString(db, shared::FormatSQL(nameSql + std::to_string(id), kProduction), text);
  shared::CloseDb(db);
  // The id stays set here although the result is false; only the name is empty.
  if (!named) return false;
  name = shared::TrimRight(text);
  return true;
}

}  // namespace

bool CScannerInfo::Initialize(const std::string& connect, const std::string& customerId, const std::string& slideId) {
  connect_ = connect;
  customerId_ = customerId;
  slideId_ = slideId;
  // Emptied before the connection is tried, so after a failure the index methods find no scan
  // types and return 0.
  scanTypes_.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect_)) return false;
  std::vector<std::string> names;
  bool ok = false;
  {
    // The recordset has a block of its own, so it is destroyed before its connection is closed.
    shared::CRecordset rs(&db);
    // The server gave the rows in key order without being asked; here it must be asked.
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT Name FROM &1.tblScanType ORDER BY ScanTypeID", kProduction)) ==
        1) {
      ok = true;
      while (!rs.IsEOF()) {
        std::string name;
        if (!rs.GetFieldValue(short{0}, name)) {
          ok = false;
          break;
        }
        names.push_back(shared::TrimRight(name));
        // False from MoveNext counts as a failure only with an exception set; otherwise IsEOF
        // decides whether the loop goes on.
        if (!rs.MoveNext() && rs.LastException().IsSet()) {
          ok = false;
          break;
        }
      }
    }
    shared::CloseRs(rs);
  }
  shared::CloseDb(db);
  if (!ok) return false;
  // Handed over only after a complete read, so a list cut short by an error is never used.
  scanTypes_ = std::move(names);
  // Also fills scannerPath_. A result of 0, no scanner found, does not make Initialize fail.
  scannerKind_ = DetectScanner(scannerPath_);
  initialized_ = 1;
  return true;
}

std::string CScannerInfo::ReadValue(const std::string& subkey, const std::string& valueName) const {
  return ReadMachineValue(kRegistryBase + subkey + "\\", valueName.c_str());
}

bool CScannerInfo::WriteValue(const std::string& subkey, const std::string& valueName, const std::string& value) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kRegistryBase + subkey + "\\", 0, platform::KEY_WRITE,
                               &key) != platform::ERROR_SUCCESS)
    return false;
  const long rc = platform::RegSetStringValue(key, valueName.c_str(), value);
  platform::RegCloseKey(key);
  return rc == platform::ERROR_SUCCESS;
}

// Returns what the registry holds after the optional write, not the text passed in, so a failed
// write shows as the old value.
std::string CScannerInfo::RegistryValue(const std::string& subkey, const std::string& valueName,
                                        const std::string* newValue) {
  if (newValue) WriteValue(subkey, valueName, *newValue);
  return ReadValue(subkey, valueName);
}

// Returns 1 only when both PMTs are stored, but fills in whatever exists: with PMT1 "600" and no
// PMT2 the caller gets "600", "Not Set" and 0.
int CScannerInfo::GetScanTypePMTs(int index, std::string& name, std::string& pmt1, std::string& pmt2) const {
  name.clear();
  pmt1 = pmt2 = kNotSet;
  if (index < 0 || index >= static_cast<int>(scanTypes_.size())) return 0;
  name = scanTypes_[static_cast<std::size_t>(index)];
  const std::string first = ReadValue(name, "PMT1");
  const std::string second = ReadValue(name, "PMT2");
  pmt1 = OrNotSet(first);
  pmt2 = OrNotSet(second);
  return !first.empty() && !second.empty() ? 1 : 0;
}

// Stores the texts as given; checking their range is left to the caller. Returns 0 for an index
// outside the list.
int CScannerInfo::SetScanTypePMTs(int index, const std::string& pmt1, const std::string& pmt2) {
  if (index < 0 || index >= static_cast<int>(scanTypes_.size())) return 0;
  const std::string& name = scanTypes_[static_cast<std::size_t>(index)];
  // A failed write is reported, so that a caller does not take it for saved.
  if (!WriteValue(name, "PMT1", pmt1)) return 0;
  return WriteValue(name, "PMT2", pmt2) ? 1 : 0;
}

// Works by name and keeps the result in the object. The fields are reset first, so an empty name
// does not leave the previous scan type's PMTs behind. Values are trimmed, so one of blanks only
// counts as not set.
int CScannerInfo::LoadScanTypePMTs(const std::string& scanType) {
  pmt1_ = pmt2_ = kNotSet;
  pmtsSet_ = 0;
  if (scanType.empty()) return 0;
  std::string first = ReadValue(scanType, "PMT1");
  std::string second = ReadValue(scanType, "PMT2");
  shared::Trim(first);
  shared::Trim(second);
  pmt1_ = OrNotSet(first);
  pmt2_ = OrNotSet(second);
  pmtsSet_ = !first.empty() && !second.empty() ? 1 : 0;
  return pmtsSet_;
}

std::string CScannerInfo::CustomPMT(int channel, const std::string* newValue) {
  return RegistryValue("Custom PMT", channel == 1 ? "PMT1" : "PMT2", newValue);
}

std::string CScannerInfo::CalibrationDate(bool stamp) {
  if (stamp) {
    const std::string today = ledgerin::GetCurDate();
    WriteValue("Calibration", "Date", today);
  }
  return OrNotSet(ReadValue("Calibration", "Date"));
}

std::string CScannerInfo::ScannerName(const std::string* newName) {
  return RegistryValue("Scanner", "Scanner Name", newName);
}

std::string CScannerInfo::CalibrationName(const std::string* newName) {
  return RegistryValue("Calibration", "Name", newName);
}

// A setting of -1 only reads; 0 stores "0" and anything else stores "1". The result is -1 while
// nothing is stored, which lets the caller choose the default.
int CScannerInfo::AllowPMTEditing(int setting) {
  if (setting != -1) WriteValue("Calibration", "Allow PMT Editing", setting == 0 ? "0" : "1");
  const std::string stored = ReadValue("Calibration", "Allow PMT Editing");
  if (stored.empty()) return -1;
  return stored == "0" ? 0 : 1;
}

bool CScannerInfo::GetHybType(int& hybTypeId, std::string& name) const {
  // Only a numeric slide id goes into the statement.
  if (!records::IsIdNumber(slideId_, false)) {
    hybTypeId = 0;
    name.clear();
    return false;
  }
  return ReadIdThenName(connect_,
                        "SELECT HybTypeID FROM &1.tblHybridization WHERE KIVID = " + slideId_ +
                            " AND CustomerID = " + shared::TickDelimString(customerId_),
                        "SELECT Name FROM &1.tblHybType WHERE HybTypeID = ", hybTypeId, name);
}

bool CScannerInfo::GetScanTypeForHybType(int hybTypeId, int& scanTypeId, std::string& name) const {
  return ReadIdThenName(connect_, "SELECT ScanTypeID FROM &1.tblHybType WHERE HybTypeID = " + std::to_string(hybTypeId),
                        "SELECT Name FROM &1.tblScanType WHERE ScanTypeID = ", scanTypeId, name);
}

// The first candidate whose file exists wins, so the order matters. Kind 3 is the registered
// GenePix.exe, 2 the one found through its own registry key or the fixed folder, 1 KIVScan.exe and
// 4 scanner.exe in the client directory. The registry key is tried only when GenePix.exe is not
// registered. With 0, path still holds the last candidate tried.
int CScannerInfo::DetectScanner(std::string& path) {
  constexpr const char* kGenePixFixed = "C:\\Axon\\GenePix2\\GenePix.exe";
  platform::AppPath genePix;
  platform::LookUpAppPath("GenePix.exe", &genePix);
  if (genePix.registered) {
    path = genePix.program;
    if (ProgramFileExists(path)) return 3;
  } else {
    path = ReadMachineValue("Software\\Axon\\GenePix2\\Path", "Path");
    if (ProgramFileExists(path)) return 2;
  }
  path = kGenePixFixed;
  if (ProgramFileExists(path)) return 2;
  platform::AppPath kivScan;
  platform::LookUpAppPath("KIVScan.exe", &kivScan);
  path = kivScan.program;
  if (kivScan.registered && ProgramFileExists(path)) return 1;
  path = Config().clientDir + "\\scanner.exe";
  if (ProgramFileExists(path)) return 4;
  return 0;
}

// Both limits are included, so 200 and 1000 pass. Text without leading digits converts to 0 and
// gets the number message, while "150" gets the range message. The suffix starts with a blank
// because the caller puts the scan type's name before it.
bool ValidatePMTValue(const std::string& text, std::string& suffix) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value == 0) {
    suffix = " must be a number";
    return false;
  }
  if (value >= 200 && value <= 1000) {
    suffix = " is okay.";
    return true;
  }
  suffix = " must be between 200 and 1000";
  return false;
}

}  // namespace panelry
