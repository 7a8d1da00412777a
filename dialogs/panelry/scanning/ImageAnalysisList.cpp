// The automatic analysis of the slides listed in a text file, one barcode
// a line with an optional tab and "EXPORT" or an algorithm code, logged to
// "AutoAnalysis.log" in the current folder. A failing slide is logged and
// the run goes on with the next one; the run is unattended, so the message
// boxes of its slides are written to the log instead of waiting for a user.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "launch/Launch.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"

namespace panelry {
namespace {

constexpr unsigned short kMarkForExport = 1;

std::vector<AnalysisListEntry> lastList;

std::mutex clockMutex;
std::function<std::tm()> logClock;

// Each box as one log line, answered with its default button.
class LoggedBoxes : public platform::MessageBoxService {
 public:
  explicit LoggedBoxes(std::ostream& log) : log_(log) {}
  int Show(const std::string& text, const std::string&, unsigned style) override {
    std::string line = text;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    log_ << "Message: " << line << "\n";
    log_.flush();
    return platform::DefaultButton(style);
  }

 private:
  std::ostream& log_;
};

// The log's box service while the slides run; the one before it afterwards.
class BoxesToLog {
 public:
  explicit BoxesToLog(std::ostream& log)
      : previous_(platform::SetMessageBoxService(std::make_shared<LoggedBoxes>(log))) {}
  ~BoxesToLog() { platform::SetMessageBoxService(previous_); }
  BoxesToLog(const BoxesToLog&) = delete;
  BoxesToLog& operator=(const BoxesToLog&) = delete;

 private:
  std::shared_ptr<platform::MessageBoxService> previous_;
};

std::tm Now() {
  {
    std::lock_guard lock(clockMutex);
    if (logClock) return logClock();
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string Formatted(const std::tm& t, const char* format) {
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &t);
  return std::string(buffer, n);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::vector<AnalysisListEntry> ParseAnalysisList(std::istream& in) {
  std::vector<AnalysisListEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    shared::Trim(line);
    AnalysisListEntry entry;
    const std::size_t tab = line.find('\t');
    const std::string option = tab == std::string::npos ? std::string() : Upper(line.substr(tab + 1));
    if (option == "EXPORT")
      entry.exportMark = kMarkForExport;
    else if (!option.empty())
      entry.algorithm = option;
    if (line.size() < 8) continue;
    entry.barcode = line.substr(0, 8);
    entries.push_back(std::move(entry));
  }
  return entries;
}

const std::vector<AnalysisListEntry>& LastAnalysisList() {
  return lastList;
}

KivAndBatch LookupKivAndBatch(const std::string& barcode) {
  KivAndBatch found;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return found;
  shared::CRecordset rs(&db);
  std::string quoted = barcode;
  shared::PreProcess(quoted);
  const int opened = shared::OpenRs(
      rs, shared::FormatSQL("SELECT KIV.NumericID, Batch.NumericID, Batch.Barcode FROM &1.tblKIV KIV INNER JOIN "
                            "&1.tblBatch Batch ON Batch.NumericID = KIV.BatchID WHERE KIV.Barcode = '" +
                                quoted + "'",
                            Config().database));
  if (opened != 1) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
  } else if (!rs.IsEOF()) {
    rs.GetFieldValue(short{0}, found.slideId);
    rs.GetFieldValue(short{1}, found.batchId);
    rs.GetFieldValue(short{2}, found.batchBarcode);
    found.slideId = records::Trimmed(found.slideId);
    found.batchId = records::Trimmed(found.batchId);
    found.batchBarcode = records::Trimmed(found.batchBarcode);
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return found;
}

std::string ChooseAnalysisListFile(const std::string& initialFolder) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.filter = "All Files (*.*)|*.*||";
  request.initialFolder = initialFolder;
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST | platform::OFN_NOCHANGEDIR;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return {};
  return path;
}

void SetAnalysisLogClock(std::function<std::tm()> clock) {
  std::lock_guard lock(clockMutex);
  logClock = std::move(clock);
}

int RunAutoImageAnalysis() {
  const std::string listFile = ChooseAnalysisListFile("C:\\");
  if (listFile.empty()) return 0;
  std::ifstream in(platform::ResolvePath(listFile));
  if (!in) return 0;
  lastList = ParseAnalysisList(in);

  std::error_code ec;
  const std::filesystem::path logPath = std::filesystem::current_path(ec) / "AutoAnalysis.log";
  std::ofstream log(logPath, std::ios::out | std::ios::trunc);
  if (!log) {
    // Without its log a run would leave no trace of which slides failed.
    shared::Error("The analysis log " + logPath.string() + " cannot be created. No KIV was analyzed.");
    return 0;
  }
  const std::tm started = Now();
  log << "Analysis Started: " << Formatted(started, "%m/%d/%y") << " " << Formatted(started, "%H:%M:%S") << "\n";
  log.flush();

  int succeeded = 0;
  {
    BoxesToLog boxes(log);
    for (const AnalysisListEntry& entry : lastList) {
      bool success = false;
      // A code that is not one or two letters never reaches the analyser.
      if (IsValidAlgorithmCode(entry.algorithm)) {
        const KivAndBatch kiv = LookupKivAndBatch(entry.barcode);
        if (!kiv.slideId.empty() && !kiv.batchBarcode.empty()) {
          // -201 means the slide's tracking row was not booked: not a success.
          success = AnalyzeKiv(kiv.slideId, entry.barcode, kiv.batchId, kiv.batchBarcode, entry.algorithm, 1, 0) == 1;
          if (success && entry.exportMark == kMarkForExport)
            success = ExportStatusUpdate()(kiv.slideId, 1, 0, 0, "") != 0;
        }
      }
      if (success) ++succeeded;
      log << (success ? "Success: " : "Failure: ") << entry.barcode << " : " << Formatted(Now(), "%H:%M:%S")
          << (success && entry.exportMark == kMarkForExport ? " Marked for Export" : "") << "\n";
      log.flush();
    }
  }
  const std::tm ended = Now();
  char completed[160];
  std::snprintf(completed, sizeof completed, "Analysis Completed: %d of %d KIV(s) : %s %s\n", succeeded,
                static_cast<int>(lastList.size()), Formatted(ended, "%m/%d/%y").c_str(),
                Formatted(ended, "%H:%M:%S").c_str());
  log << completed;
  log.close();
  ExecuteApplication("WORDPAD.EXE", platform::JoinCommandLine({logPath.string()}).c_str(), 1);
  return 1;
}

}  // namespace panelry
