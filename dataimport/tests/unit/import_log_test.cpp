// The import log pair and the export file base.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"

using gathrin::CExportFile;
using gathrin::CImportFileException;
using gathrin::CImportLog;
using gathrin_test::FixtureFolder;
using gathrin_test::ReadBytes;

namespace {

// Runs the import log pair and the export file base against real files in the fixture folder and
// compares the bytes they leave. Failures go through this helper, which returns the exception's
// type, or 0 when nothing is raised, and hands out the text if asked. Byte comparisons come after
// the writer has been closed or destroyed, so that all its output is in the file. The export base
// is used through a small class derived from it that supplies the writing.
unsigned long FailureType(const std::function<void()>& act, std::string* message = nullptr) {
  try {
    act();
  } catch (const CImportFileException& e) {
    if (message) *message = e.GetString();
    return e.GetType();
  }
  return 0;
}

TEST(ImportLog, FilesAreNamedAtTheFirstFullStopOfTheFileName) {
  struct Case {
    std::string file, log, err;
  };
  // The folder has a full stop of its own, so cutting the whole path at its first one would give a
  // wrong name. Only the last part counts: plates.v2.gmu becomes plates.log, and a name without a
  // full stop just gets the ending.
  const std::string dir = (FixtureFolder() / "logs.1").string();
  std::filesystem::create_directories(dir);
  for (const Case& c : {Case{dir + "/plates.gmu", dir + "/plates.log", dir + "/plates.err"},
                        Case{dir + "/plates.v2.gmu", dir + "/plates.log", dir + "/plates.err"},
                        Case{dir + "/plates", dir + "/plates.log", dir + "/plates.err"}}) {
    CImportLog log(c.file.c_str());
    EXPECT_EQ(log.GetLogFileName(), c.log);
    EXPECT_EQ(log.GetErrFileName(), c.err);
    EXPECT_TRUE(std::filesystem::exists(c.log));
    EXPECT_TRUE(std::filesystem::exists(c.err));
  }
}

TEST(ImportLog, EveryWriteEndsItsLineWithCarriageReturnAndLineFeed) {
  const std::string file = (FixtureFolder() / "lines.gmu").string();
  // The names are kept outside the block because the log must be destroyed, and its files closed,
  // before the bytes are read.
  std::string logName, errName;
  {
    CImportLog log(file.c_str());
    logName = log.GetLogFileName();
    errName = log.GetErrFileName();
    // The text's own line feed becomes CR LF and the write adds another, so abc is followed by an
    // empty line. Write without a file type goes to both files.
    log.Write(gathrin::kBothFiles, "abc\n");
    log.Write(gathrin::kLogFile, "only log");
    log.Write(gathrin::kErrFile, "only err");
    log.Write("both");
  }
  EXPECT_EQ(ReadBytes(logName), "abc\r\n\r\nonly log\r\nboth\r\n");
  EXPECT_EQ(ReadBytes(errName), "abc\r\n\r\nonly err\r\nboth\r\n");
}

TEST(ImportLog, ANewLogEmptiesTheEarlierFiles) {
  const std::string file = (FixtureFolder() / "again.plt").string();
  { CImportLog(file.c_str()).Write("first run"); }
  // The temporary log above is gone by the end of its statement, so both files exist with a line
  // in them when this one opens them anew.
  CImportLog log(file.c_str());
  log.Close();
  EXPECT_EQ(ReadBytes(log.GetLogFileName()), "");
  EXPECT_EQ(ReadBytes(log.GetErrFileName()), "");
}

TEST(ImportLog, ClosingOneFileLeavesTheOtherWritable) {
  const std::string file = (FixtureFolder() / "close.src").string();
  CImportLog log(file.c_str());
  // Closing the same file twice is allowed. The error file stays writable, and a write to the
  // closed log raises type 13.
  log.Close(gathrin::kLogFile);
  log.Close(gathrin::kLogFile);
  log.Write(gathrin::kErrFile, "still open");
  std::string message;
  EXPECT_EQ(FailureType([&] { log.Write(gathrin::kLogFile, "closed"); }, &message), 13u);
  EXPECT_EQ(message.rfind("[CImportLog::Write] ", 0), 0u);
  log.Close();
  EXPECT_EQ(ReadBytes(log.GetErrFileName()), "still open\r\n");
}

TEST(ImportLog, OpenAndWriteRefuseWhatTheyCannotDo) {
  const std::string file = (FixtureFolder() / "refuse.qcr").string();
  CImportLog log(file.c_str());
  std::string message;
  // Type 12 is for opening a log that is already open, type 11 for a file type that does not fit.
  // Open takes one file at a time, so kBothFiles, which is 3, is refused there though Write
  // accepts it.
  EXPECT_EQ(FailureType([&] { log.Open(log.GetLogFileName().c_str(), gathrin::kLogFile); }, &message), 12u);
  EXPECT_EQ(message.rfind("[CImportFile::Open]", 0), 0u);
  EXPECT_EQ(FailureType([&] { log.Open("x.log", gathrin::kBothFiles); }, &message), 11u);
  EXPECT_EQ(message, "[CImportFile::Open]Invalid log type: 3\n");
  EXPECT_EQ(FailureType([&] { log.Write(static_cast<gathrin::ImportLogType>(4), "x"); }, &message), 11u);
  EXPECT_EQ(message, "[CImportFile::WriteLogLine] Invalid  file type: 4.\n");
}

TEST(ImportLog, AFolderThatDoesNotExistFailsTheConstruction) {
  // The log does not create a missing folder; its constructor opens the files and so raises the
  // exception itself.
  const std::string file = (FixtureFolder() / "no-such-folder" / "x.plt").string();
  std::string message;
  EXPECT_EQ(FailureType([&] { CImportLog log(file.c_str()); }, &message), 12u);
  EXPECT_EQ(message.rfind("[CImportFile::Open]", 0), 0u);
}

class LinesExport : public CExportFile {
 public:
  using CExportFile::CExportFile;
  // OpenFile is called here each time, which works because opening a file that is already open
  // succeeds and does nothing more.
  int WriteFile() override {
    OpenFile();
    WriteString("Block\tColumn\n1\t2\n");
    return 1;
  }
  bool Open() const { return IsOpen(); }
};

TEST(ExportFile, OpensOnceAndWritesInTextMode) {
  const std::string path = (FixtureFolder() / "layout.gal").string();
  {
    LinesExport out(path.c_str());
    // Construction neither opens nor creates the file; the first OpenFile does.
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(out.OpenFile(), 0);
    EXPECT_NE(out.OpenFile(), 0);
    EXPECT_TRUE(out.Open());
    EXPECT_EQ(out.WriteFile(), 1);
  }
  EXPECT_EQ(ReadBytes(path), "Block\tColumn\r\n1\t2\r\n");
}

TEST(ExportFile, AnEmptyOrUnusableNameRaisesTypeTwelve) {
  std::string message;
  // An empty name is accepted by the constructor and refused only on opening.
  LinesExport unnamed("");
  EXPECT_EQ(FailureType([&] { unnamed.OpenFile(); }, &message), 12u);
  EXPECT_EQ(message, "[CExportFile::OpenFile] Invalid File Name \n");
  LinesExport nowhere((FixtureFolder() / "missing" / "x.gal").string().c_str());
  EXPECT_EQ(FailureType([&] { nowhere.OpenFile(); }, &message), 12u);
  EXPECT_EQ(message.rfind("[CExportFile::OpenFile] ", 0), 0u);
}

}  // namespace
