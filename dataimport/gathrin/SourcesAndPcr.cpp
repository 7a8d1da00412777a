// Gene sources from source lists, and the PCR states of plate wells from
// PCR status files.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/GeneFiles.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {

struct SourceField {
  const char* column;
  std::size_t length;
};

constexpr SourceField kSourceFields[16] = {
    {"Name", 50},       {"SecondaryID", 25}, {"Organism", 100}, {"Sex", 6},       {"Organ", 100}, {"Tissue", 100},
    {"Strain", 100},    {"Stage", 100},      {"CellLine", 25},  {"CellType", 25}, {"Host", 50},   {"VectorName", 50},
    {"VectorType", 25}, {"RstEnz1", 25},     {"RstEnz2", 25},   {"Notes", 200}};
constexpr std::size_t kMaxSourceFields = 16;

const char* const kPcrLogCaption = "PCR Status Import";
const char* const kPcrInfoCaption = "Import PCR status";
const char* const kFolderLogName = "AllPCPFiles.log";

bool IsPcrState(const std::string& value) {
  return value.size() == 1 && value[0] >= '0' && value[0] <= '4';
}

std::string FolderOf(const std::string& path) {
  const auto last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string PcrLogText(const std::string& path, int folderMode, const std::vector<std::string>& exported,
                       const std::vector<std::string>& invalid) {
  std::string text;
  if (folderMode) {
    const auto last = path.find_last_of("\\/");
    text += "\n\nFile name: " + (last == std::string::npos ? path : path.substr(last + 1)) +
            "\n------------------------------------------------------\n";
  }
  if (!exported.empty()) {
    text += "The PCR states of the following wells were not updated\n";
    text += "because the plates were exported to the customer:\n";
    text += "-----------------------------------------------------------\n\n";
    text += "[PLATES]\n";
    for (const auto& entry : exported) text += TrimWhite(entry) + "\n";
    text += "\n\n\n";
  }
  if (!invalid.empty()) {
    text += "The PCR states of the following wells were not updated\n";
    text += "because the import file contained invalid PCR state values:\n";
    text += "-----------------------------------------------------------\n";
    for (const auto& entry : invalid) text += TrimWhite(entry) + "\n";
  }
  return text;
}

void WritePcrLog(const std::string& logPath, bool append, const std::string& text) {
  if (!(append ? AppendTextFile(logPath, text) : WriteTextFile(logPath, text)))
    shared::Error("Cannot open LOG File: " + logPath, kPcrLogCaption);
}

// The wells of one plate inside the caller's transaction; false after the
// driver's message.
bool WritePlateWells(shared::CDatabase& db, const DBInfo* info, const ListedPlate& plate, int number,
                     const ProfileSection& wells, int wellsPerPlate, CImportProgressDlg& progress,
                     std::vector<std::string>& invalid) {
  progress.SetMessage("Importing PCR States...");
  bool firstInvalid = true;
  for (int k = 1; k <= wellsPerPlate; ++k) {
    if (k % 4 == 0) progress.Advance(4);
    const std::string value = wells.Value("WELL" + std::to_string(k));
    if (value.empty()) continue;
    if (IsPcrState(value)) {
      const std::string sql =
          shared::FormatSQL("UPDATE &1.tblWell SET PCRStateID = " + value + " WHERE PlateID = " + plate.id +
                                " AND WellID = " + std::to_string(k),
                            info->database);
      if (!db.ExecuteSQL(sql)) {
        shared::Error(db.LastException().m_strError);
        return false;
      }
      continue;
    }
    if (firstInvalid) {
      invalid.emplace_back();
      invalid.push_back("[PLATE" + std::to_string(number) + "]");
      firstInvalid = false;
    }
    invalid.push_back("WELL" + std::to_string(k) + "=" + value);
  }
  return true;
}

}  // namespace

// --- Gene sources

long InsertGeneSource(const DBInfo* info, const std::vector<std::string>& columns,
                      const std::vector<std::string>& values) {
  return Guarded(0L, [&]() -> long {
    if (!info) return 0;
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;
    if (values.size() > kMaxSourceFields || columns.size() < values.size()) return 0;
    const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSources", 1, info->database);
    if (id == 0) return 0;
    std::string names = "NumericID", literals = std::to_string(id);
    for (std::size_t i = 0; i < values.size(); ++i) {
      names += ", " + columns[i];
      literals += ", " + shared::TickDelimString(values[i]);
    }
    const std::string sql =
        shared::FormatSQL("INSERT INTO &1.tblGeneSource(" + names + ") VALUES(" + literals + ")", info->database);
    if (!db.ExecuteSQL(sql)) return 0;
    return id;
  });
}

int UpdateGeneSource(const DBInfo* info, const std::string& id, const std::vector<std::string>& columns,
                     const std::vector<std::string>& values) {
  return Guarded(0, [&]() -> int {
    platform::WaitCursor wait;
    if (!info) return 0;
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;
    if (values.size() > kMaxSourceFields || columns.size() < values.size() || values.empty()) return 0;
    // The id comes from this library's look-up; anything else is refused.
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    std::string sets;
    for (std::size_t i = 0; i < values.size(); ++i)
      sets += (i ? ", " : "") + columns[i] + "=" + shared::TickDelimString(values[i]);
    const std::string sql =
        shared::FormatSQL("UPDATE &1.tblGeneSource SET " + sets + " WHERE NumericID = " + id, info->database);
    return db.ExecuteSQL(sql) ? 1 : 0;
  });
}

int ImportGeneSources(const DBInfo* info, const std::string& path) {
  return Guarded(0, [&]() -> int {
    platform::WaitCursor wait;
    if (!CanOpenFile(path)) return 0;
    const std::vector<std::string> sources = ProfileSection(path, "SOURCES").NumberedList("SOURCE");
    if (sources.empty()) return 0;
    int policy = AskReplacePolicy("Genes");
    if (policy == kPolicyCanceled) return 0;

    CImportProgressDlg progress(static_cast<int>(sources.size()));
    progress.SetCaption("Import Genes");
    std::vector<std::string> columns;
    for (const auto& field : kSourceFields) columns.push_back(field.column);
    // A 17th and later field keep no column: the write then refuses the string.
    columns.resize(kMaxSourceFields);
    const std::string query =
        shared::FormatSQL("SELECT NumericID, Tag FROM &1.tblGeneSource WHERE Name = ", info ? info->database : "");

    for (const std::string& source : sources) {
      std::vector<std::string> fields;
      // An unmatched quote gives no usable fields either.
      if (SplitQuotedList(source, fields) <= 0 || fields.empty()) continue;
      for (std::size_t i = 0; i < fields.size() && i < kMaxSourceFields; ++i)
        fields[i] = CutCharacters(fields[i], kSourceFields[i].length);
      fields[0] = TreatName(fields[0]);
      const std::string& name = fields[0];
      progress.SetMessage("Importing Source: " + name);

      std::string id, tag;
      if (!LookupIdAndTag(info, query, name, id, tag)) return 0;
      std::vector<std::string> names(columns.begin(), columns.begin() + std::min(fields.size(), columns.size()));
      if (fields.size() > kMaxSourceFields) names.resize(fields.size(), "");
      if (id.empty() || id == "0") {
        if (!InsertGeneSource(info, names, fields)) return 0;
        progress.Advance(1);
        continue;
      }
      bool update = false;
      if (policy == kReplaceAll) {
        update = true;
      } else if (policy == kPromptEach) {
        CReplacePromptDlg prompt("Source:  '" + name +
                                     "'\nis already in the database.\n\nReplace its data with the new data "
                                     "obtained from the import file?   ",
                                 "Import Sources");
        const int answer = prompt.DoModal();
        if (answer == CReplacePromptDlg::kAnswerNo) continue;
        if (answer == CReplacePromptDlg::kAnswerNoToAll) policy = kDoNotReplace;
        if (answer == CReplacePromptDlg::kAnswerYesToAll) policy = kReplaceAll;
        update = answer == CReplacePromptDlg::kAnswerYes || answer == CReplacePromptDlg::kAnswerYesToAll;
        if (!update) {
          progress.Advance(1);
          continue;
        }
      }
      if (!update) continue;
      if (!UpdateGeneSource(info, id, names, fields)) return 0;
      progress.Advance(1);
    }
    return 1;
  });
}

// --- PCR states

int ImportPCRFile(const DBInfo* info, const std::string& path, int folderMode, int* leftOut) {
  return Guarded(0, [&]() -> int {
    std::vector<ListedPlate> plates;
    if (!ReadPlateList(info, path, plates)) return 0;
    const int wellsPerPlate = WellsPerPlate(path);
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;

    std::vector<std::string> exported, invalid;
    {
      CImportProgressDlg progress(static_cast<int>(plates.size()) * wellsPerPlate);
      progress.SetCaption("Import PCR Status");
      for (std::size_t i = 0; i < plates.size(); ++i) {
        const ListedPlate& plate = plates[i];
        const int number = static_cast<int>(i) + 1;
        const std::string section = "PLATE" + std::to_string(number);
        progress.SetMessage("Importing PCR status of Plate: " + plate.barcode);
        const ProfileSection wells(path, section);
        if (plate.Exported()) {
          exported.push_back(section + "=" + plate.barcode);
          progress.Advance(wellsPerPlate);
          continue;
        }
        if (!db.BeginTrans()) {
          shared::Error(db.LastException().m_strError);
          return 0;
        }
        if (!WritePlateWells(db, info, plate, number, wells, wellsPerPlate, progress, invalid)) {
          db.Rollback();
          return 0;
        }
        if (!db.CommitTrans()) {
          shared::Error(db.LastException().m_strError);
          db.Rollback();
          return 0;
        }
      }
      // The full bar stays in view for a moment.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    db.Close();

    if (exported.empty() && invalid.empty()) return 1;
    const std::string text = PcrLogText(path, folderMode, exported, invalid);
    if (folderMode) {
      if (leftOut) *leftOut = 1;
      WritePcrLog(FolderOf(path) + kFolderLogName, true, text);
    } else {
      shared::Info("The PCR Status of some wells were not updated.\nFor details, please refer to the log file: \n\n " +
                       path + ".log",
                   kPcrInfoCaption);
      WritePcrLog(path + ".log", false, text);
    }
    return 1;
  });
}

int ImportPCRFolder(const DBInfo* info, const std::string& chosenFile) {
  return Guarded(0, [&]() -> int {
    const std::string folder = FolderOf(chosenFile);
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ResolvePath(folder), error)) {
      if (!entry.is_regular_file(error)) continue;
      std::string name = entry.path().filename().string();
      std::string extension = entry.path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (extension == ".pcr") files.push_back(std::move(name));
    }
    if (files.empty()) return 0;
    // The listing's own order is no order on Linux; names give a stable one.
    std::sort(files.begin(), files.end());
    const std::string log = folder + kFolderLogName;
    std::filesystem::remove(platform::ResolvePath(log), error);
    int leftOut = 0;
    for (const std::string& name : files)
      if (!ImportPCRFile(info, folder + name, 1, &leftOut)) return 0;
    if (leftOut)
      shared::Info(
          "The PCR Status of some wells were not updated.\nFor details, please refer to the log file: \n\n" + log,
          kPcrInfoCaption);
    return 1;
  });
}

}  // namespace gathrin
