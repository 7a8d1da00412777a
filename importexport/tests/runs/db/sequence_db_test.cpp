// The sequence object against the sequence database: the file it writes,
// read by the format's own reader; imports that replace only the distributed
// rows, or on any failure leave them as they were; its events in order to
// every sink; and the driver program's sequence runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Sequence.h"
#include "importexport/porticle/State.h"
#include "importexport/tests/PorticleTesting.h"
#include "testing/Testing.h"

namespace {

namespace au = platform::automation;
using porticle::ErrorLog;
using porticle_testing::Bytes;
using porticle_testing::DataFile;
using porticle_testing::DataPath;
using porticle_testing::ReadAll;
using porticle_testing::TempPath;
using porticle_testing::WriteAll;

// Psql's exit code is checked with EXPECT, not ASSERT, because the function returns a value; a
// failed statement marks the test and the run goes on with whatever was printed. Query output
// keeps its trailing newline, which the comparisons below rely on.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  return out;
}

// Every event as a line, with the sink's name; the answer it gives.
class Recorder : public au::Object<porticle::IPorticleOEvent> {
 public:
  // The log is borrowed, not owned: several recorders may append to one vector, which must outlive
  // them. The name is put before each line and tells the sinks apart.
  Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  au::HRESULT Begin(short bRead, short nMode) override {
    return Note("Begin " + std::to_string(bRead) + " " + std::to_string(nMode));
  }
  au::HRESULT ObjectTransfer(short type, long index, long total) override {
    // Cancels from inside the callback, so the run is stopped at a known row. Only type 6, the
    // tblSequence rows, counts; indexes start at 1, so the default 0 matches no row.
    if (cancelAt == index && type == 6) porticle::CancelEvent()->Set();
    return Note("ObjectTransfer " + std::to_string(type) + " " + std::to_string(index) + " " + std::to_string(total));
  }
  au::HRESULT Action(const std::string& text) override {
    // The text must match exactly, including the trailing space that the fetch messages carry.
    if (cancelAtAction == text) porticle::CancelEvent()->Set();
    return Note("Action " + text);
  }
  au::HRESULT End() override { return Note("End"); }
  au::HRESULT answer = au::S_OK;
  long cancelAt = 0;
  std::string cancelAtAction;

 private:
  au::HRESULT Note(const std::string& line) {
    // The line is logged before the answer is given, so an event that the sink answers with
    // something other than S_OK still shows in the log.
    log_->push_back(name_ + line);
    return answer;
  }
  std::vector<std::string>* log_;
  std::string name_;
};

// A sequence file built from the format: rows of tblSequence (id) and of
// tblSeqString (sequence id, index), the tags given.
std::string Field(const std::string& value) {
  // A field is a four-byte tag, a 32-bit length and the raw bytes. Field("ACGT") is therefore 4 +
  // 4 + 4 = 12 bytes.
  return "FDB " + Bytes(static_cast<std::int32_t>(value.size())) + value;
}
// The five fields follow the column order NumericID, Notes, PValue, Direction, Tag, and the count
// 5 must agree with them. The row is 76 bytes: 8 for tag and count, then 12, 18, 16, 12 and 10.
// The row tag is a parameter so that a wrong one can be tried.
std::string SequenceRow(std::int32_t id, const char* rowTag = "DBR ") {
  return std::string(rowTag) + Bytes(std::int32_t{5}) + Field(Bytes(id)) + Field("file notes") +
         Field(Bytes(0.25)) + Field("FWD ") + Field(Bytes(std::int16_t{1}));
}
// Four fields in the order SequenceID, StringIndex, StringText, Tag. The sequence id comes first,
// as in tblSequence, and its sign marks the row as distributed.
std::string StringRow(std::int32_t id, std::int32_t index) {
  return "DBR " + Bytes(std::int32_t{4}) + Field(Bytes(id)) + Field(Bytes(index)) + Field("ACGT") +
         Field(Bytes(std::int16_t{1}));
}
std::string Magic() {
  return Bytes(porticle::kSequenceFileMagic);
}

// Each test starts from the same three kinds of row: a positive id is the site's own, a negative
// one is distributed, and 0 is neither exported nor kept by an import. The tests drive a fresh
// object through Run, or build one with Make and Connect when they need several sinks or calls.
class SequenceFile : public ::testing::Test {
 protected:
  // Also called directly, once per case, by the import test, so it must rebuild everything a run
  // can change: both tables, the error text, the cancel event and the file. It leaves log_ alone;
  // a caller that repeats it clears that itself.
  void SetUp() override {
    // The site's own sequence 5, a row of id 0, and the distributed -1.
    Sql("DELETE FROM kivsequence.tblSequence; DELETE FROM kivsequence.tblSeqString;"
        "INSERT INTO kivsequence.tblSequence (NumericID, Notes, PValue, Direction, Tag) VALUES (5, 'own', 0.5, 'REV',"
        " 0), (0, 'zero', NULL, NULL, 0), (-1, 'old', 1.5, 'FWD', 1);"
        "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText, Tag) VALUES (5, 1, 'GG', 0),"
        " (0, 1, 'TT', 0), (-1, 1, 'AA', 1), (-1, 2, 'CC', 1)");
    ErrorLog::Clear();
    porticle::CancelEvent()->Reset();
    path_ = TempPath("sequences.seq");
    std::filesystem::remove(path_);
  }
  // The cancel event is reached through a global function and outlives the fixture, so a cancelled
  // test must not leave it set for the next one.
  void TearDown() override { porticle::CancelEvent()->Reset(); }

  au::ComPtr<porticle::ISequence> Make() {
    au::ComPtr<porticle::ISequence> s;
    EXPECT_EQ(au::CoCreateInstance(au::MakeGuid(porticle::kSequenceClassId), au::CLSCTX_INPROC_SERVER, &s), au::S_OK);
    return s;
  }
  // Finds the object's event source through the standard connection point interfaces and advises a
  // new recorder on it. The recorder is returned so that a test can change its answer later. The
  // cookie is dropped because no test disconnects a sink.
  au::ComPtr<Recorder> Connect(porticle::ISequence* s, const std::string& name) {
    au::ComPtr<au::IConnectionPointContainer> container;
    au::ComPtr<au::IConnectionPoint> point;
    EXPECT_EQ(au::ComPtr<porticle::ISequence>(s).As(&container), au::S_OK);
    EXPECT_EQ(container->FindConnectionPoint(au::IidOf<porticle::IPorticleOEvent>(), point.Put()), au::S_OK);
    auto sink = au::MakeObject<Recorder>(&log_, name);
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sink.Get(), &cookie), au::S_OK);
    return sink;
  }
  // A run of one object: 1 import, 0 export; its status.
  short Run(short mode, Recorder** sink = nullptr, bool initialize = true, bool setFile = true) {
    // Every run gets its own object and sink, so nothing set on an earlier object carries over;
    // the log, the error text and the cancel event are shared between runs and are cleared by the
    // caller.
    auto s = Make();
    auto recorder = Connect(s.Get(), "");
    if (sink) *sink = recorder.Get();
    if (setFile) s->put_SequenceFile(path_);
    short status = 0;
    // Leaving this out gives a run with no connection. The mode passed here is the same one that
    // picks the call below, and status is then overwritten by that call, so the result is that of
    // the import or export itself.
    if (initialize) {
      s->initialize(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", mode, &status);
      EXPECT_EQ(status, 1) << ErrorLog::GetText();
    }
    // The hook runs after initialize and just before the transfer, while the recorder is
    // connected, so a test can arm a cancel that fires during the run.
    if (before_) before_(*recorder.Get());
    mode == 1 ? s->importFile(&status) : s->exportFile(&status);
    return status;
  }
  // Returns all rows of both tables, own rows included, as one sorted line per table, such as
  // "-1:old,0:zero,5:own". Joining a NULL note would make the whole item NULL and string_agg would
  // skip it, hence the coalesce to '-'. PValue, Direction and Tag are not compared.
  static std::string Distributed() {
    return Sql("SELECT string_agg(NumericID || ':' || coalesce(Notes::text, '-'), ',' ORDER BY NumericID) FROM "
               "kivsequence.tblSequence") +
           Sql("SELECT string_agg(SequenceID || '.' || StringIndex || ':' || StringText, ',' ORDER BY SequenceID, "
               "StringIndex) FROM kivsequence.tblSeqString");
  }
  std::vector<std::string> log_;
  std::string path_;
  std::function<void(Recorder&)> before_;
};

TEST_F(SequenceFile, AnExportWithoutDistributedRowsIsTheTwentyByteFile) {
  // Only the rows with negative ids go; 5 and 0 stay, so the empty file also shows that neither of
  // them is exported. Its twenty bytes are the magic, then a tag and a count for each of the two
  // tables, five items of four bytes.
  Sql("DELETE FROM kivsequence.tblSequence WHERE NumericID < 0; DELETE FROM kivsequence.tblSeqString WHERE "
      "SequenceID < 0");
  ASSERT_EQ(Run(0), 1) << ErrorLog::GetText();
  EXPECT_EQ(ReadAll(path_), DataFile("empty_sequences.seq"));
  EXPECT_EQ(log_, (std::vector<std::string>{"Begin 0 2", "Action Fetching Records from tblSequence ",
                                            "Action Fetching Records from tblSeqString ", "End"}));
}

TEST_F(SequenceFile, AThousandRowsTravelAndReplaceOnlyTheDistributedRows) {
  // Ids -2 to -1000 join the seeded -1 to make 1000 sequences; 998 strings join the two of -1 to
  // make 1000 as well. These strings have a NULL Tag and still travel.
  Sql("INSERT INTO kivsequence.tblSequence (NumericID, Notes, PValue, Direction, Tag) SELECT -i - 1, 'seq ' || i, "
      "i / 4.0, 'FWD', 1 FROM generate_series(1, 999) i;"
      "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText, Tag) SELECT -i - 1, 1, "
      "repeat('ACGT', 63), NULL FROM generate_series(1, 998) i");
  const std::string exported = Distributed();
  ASSERT_EQ(Run(0), 1) << ErrorLog::GetText();
  std::string listing;
  // The file is read by a separate script rather than by the import, so an error made alike in
  // writing and reading could not hide.
  ASSERT_EQ(arrabel::testing::RunProgram({"python3", DataPath("read_sequences.py"), path_}, &listing), 0) << listing;
  EXPECT_NE(listing.find("magic F0F0F0F0\nTSEQ 1000\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TSTR 1000\n"), std::string::npos) << listing;
  // A CHAR column travels at its width; a NULL as length -1.
  EXPECT_NE(listing.find(" 'FWD ' 1\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 1 'ACGTACGT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("GT' NULL\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.substr(listing.size() - 4), "end\n") << listing;

  // Another distributed set and another own row; the import brings back the
  // file's set, keeps the own rows and drops the row of id 0.
  Sql("DELETE FROM kivsequence.tblSequence WHERE NumericID <= 0; DELETE FROM kivsequence.tblSeqString WHERE "
      "SequenceID <= 0; INSERT INTO kivsequence.tblSequence (NumericID, Notes) VALUES (-5000, 'gone'), (6, 'mine')");
  log_.clear();
  ASSERT_EQ(Run(1), 1) << ErrorLog::GetText();
  // The expected state is derived from the one before the export: the row of id 0 and its string
  // go, and 6 appears after 5. Row -5000 is not in the file, so it must be gone.
  std::string expected = exported;
  expected.replace(expected.find("0:zero,"), 7, "");
  expected.replace(expected.find("5:own"), 5, "5:own,6:mine");
  expected.replace(expected.find("0.1:TT,"), 7, "");
  EXPECT_EQ(Distributed(), expected);
  // Begin, two actions, 1000 transfers, two actions, 1000 transfers and End: 1 + 2 + 1000 + 2 +
  // 1000 + 1 = 2006.
  ASSERT_EQ(log_.size(), 2006u);
  EXPECT_EQ(std::vector<std::string>(log_.begin(), log_.begin() + 4),
            (std::vector<std::string>{"Begin 1 2", "Action Preparing tblSequence for bulk insertion",
                                      "Action Inserting data into tblSequence", "ObjectTransfer 6 1 1000"}));
  // Three lines precede the first transfer, so index 1002 holds the thousandth. The range ends at
  // index 1006 and thus covers the four lines where one table gives way to the next.
  EXPECT_EQ(std::vector<std::string>(log_.begin() + 1002, log_.end() - 1000),
            (std::vector<std::string>{"ObjectTransfer 6 1000 1000", "Action Preparing tblSeqString for bulk insertion.",
                                      "Action Inserting data into tblSeqString", "ObjectTransfer 7 1 1000"}));
  EXPECT_EQ(log_.back(), "End");
  EXPECT_EQ(log_[log_.size() - 2], "ObjectTransfer 7 1000 1000");
  // The database options are recorded, nothing more.
  EXPECT_EQ(Sql("SELECT string_agg(optname || '=' || value, ',' ORDER BY optname) FROM compat.dboptions WHERE "
                "lower(dbname) = 'kivsequence'"),
            "select into/bulkcopy=FALSE,trunc. log on chkpt.=TRUE\n");
}

// Files read as they come: what the import reports and what the database
// holds afterwards. A failure leaves the distributed rows as they were.
TEST_F(SequenceFile, ImportsOfWellAndBadlyFormedFiles) {
  const std::string before = Distributed();
  // The literals are fetched through Sql so that they carry the same newlines as Distributed's
  // output.
  const std::string own = Sql("SELECT '5:own'") + Sql("SELECT '5.1:GG'");
  // The events member says whether the run got as far as Begin. A wrong or short magic is refused
  // before it; a wrong table tag only after it.
  struct Case {
    const char* name;
    std::string bytes;
    short status;
    std::string textEnd;  // the error text's end
    std::string after;    // empty: as before
    bool events;
  };
  const std::string seq = SequenceRow(-7), str = StringRow(-7, 1);
  const std::string seven = Sql("SELECT '-7:file notes,5:own'") + Sql("SELECT '-7.1:ACGT,5.1:GG'");
  // Table tags are matched without regard to case, row tags exactly. Negative counts act like 0,
  // and the distributed rows are still removed. The cut at 30 bytes falls inside the notes: 8
  // bytes of row header, 12 of id field, 8 of notes header, then 2 of the 10 characters.
  const Case cases[] = {
      {"empty tables", Magic() + "TSEQ" + Bytes(0) + "TSTR" + Bytes(0), 1, "", own, true},
      {"negative counts", Magic() + "TSEQ" + Bytes(-3) + "TSTR" + Bytes(-1), 1, "", own, true},
      {"lower-case table tags", Magic() + "tseq" + Bytes(1) + seq + "tStr" + Bytes(1) + str, 1, "", seven, true},
      {"lower-case row tag", Magic() + "TSEQ" + Bytes(1) + SequenceRow(-7, "dbr ") + "TSTR" + Bytes(0), 0,
       "\nError: Database Record object not found\nSequenceTable read failed", "", true},
      {"cut after the first table", Magic() + "TSEQ" + Bytes(1) + seq, 0, "\nInvalid file format.", "", true},
      {"cut inside a row", Magic() + "TSEQ" + Bytes(1) + seq.substr(0, 30), 0,
       "\nError: DbRow read failed \n\nSequenceTable read failed", "", true},
      {"another first table", Magic() + "TSTR" + Bytes(0), 0, "\nInvalid file format.", "", true},
      {"another magic", Bytes(0xEDCAFACBu) + "TSEQ" + Bytes(0) + "TSTR" + Bytes(0), 0, "\nInvalid file format", "",
       false},
      {"shorter than the magic", std::string("\xF0\xF0", 2), 0, "\nInvalid file format", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    log_.clear();
    WriteAll(path_, c.bytes);
    EXPECT_EQ(Run(1), c.status);
    const std::string text = ErrorLog::GetText();
    // Only the end of the text is compared, since a database message may come before it. The min
    // keeps the start from wrapping below zero when the text is shorter than expected; an empty
    // textEnd matches any text.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.textEnd.size())), c.textEnd) << text;
    EXPECT_EQ(Distributed(), c.after.empty() ? before : c.after);
    EXPECT_EQ(!log_.empty(), c.events);
    // End is sent only by a run that succeeds, so a sink can't count on it after a failure.
    EXPECT_EQ(!log_.empty() && log_.back() == "End", c.status == 1);
    if (c.status == 1 && c.after == own) {
      for (const std::string& line : log_) EXPECT_EQ(line.find("ObjectTransfer"), std::string::npos) << line;
    }
  }
}

TEST_F(SequenceFile, ACancelledRunFailsAndAnImportLeavesTheOldRows) {
  // The rows are numbered -11 to -1510, well formed throughout, so the cancel is the only reason
  // for the failure. 1500 rows are needed to reach past the first batch of 1000.
  std::string bytes = Magic() + "TSEQ" + Bytes(1500);
  for (int i = 1; i <= 1500; ++i) bytes += SequenceRow(-10 - i);
  WriteAll(path_, bytes + "TSTR" + Bytes(0));
  const std::string before = Distributed();
  // Cancelled at the 500th row: the next batch's first row is not read.
  before_ = [](Recorder& r) { r.cancelAt = 500; };
  EXPECT_EQ(Run(1), 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nError: DbRow read failed \n\nSequenceTable read failed");
  // Rows 501 to 1000 are still reported after the cancel at 500, because it is noticed only when
  // row 1001 is to be read.
  EXPECT_EQ(log_.back(), "ObjectTransfer 6 1000 1500");
  EXPECT_EQ(Distributed(), before);

  // Cleared so that the import's cancel can't reach the export, which is meant to fail at its own
  // second fetch.
  porticle::CancelEvent()->Reset();
  ErrorLog::Clear();
  before_ = [](Recorder& r) { r.cancelAtAction = "Fetching Records from tblSeqString "; };
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nSequenceTable write failed");
}

TEST_F(SequenceFile, TwoSinksGetEveryEventInOrderAndAFailingSinkStopsTheLaterOnes) {
  auto s = Make();
  auto first = Connect(s.Get(), "A ");
  auto second = Connect(s.Get(), "B ");
  s->put_SequenceFile(path_);
  short status = 0;
  s->initialize(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", 0, &status);
  s->exportFile(&status);
  ASSERT_EQ(status, 1) << ErrorLog::GetText();
  // Each event goes to every sink, in the order they were connected, before the next event is
  // raised. The seeded row -1 is exported without an ObjectTransfer; only imports report rows.
  const std::vector<std::string> both = {"A Begin 0 2",
                                         "B Begin 0 2",
                                         "A Action Fetching Records from tblSequence ",
                                         "B Action Fetching Records from tblSequence ",
                                         "A Action Fetching Records from tblSeqString ",
                                         "B Action Fetching Records from tblSeqString ",
                                         "A End",
                                         "B End"};
  EXPECT_EQ(log_, both);
  log_.clear();
  // S_FALSE is a success code in COM, yet it keeps the event from the sinks after this one. The
  // export itself goes on and returns 1, and A still gets every event.
  first->answer = au::S_FALSE;
  s->exportFile(&status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"A Begin 0 2", "A Action Fetching Records from tblSequence ",
                                            "A Action Fetching Records from tblSeqString ", "A End"}));
}

TEST_F(SequenceFile, WithoutAFileOrAConnectionTheFirstStepFails) {
  struct Case {
    short mode;
    bool initialize;
    bool setFile;
    const char* text;
  };
  // A valid file must exist so that the import without a connection gets past opening it and fails
  // at the database step instead.
  WriteAll(path_, DataFile("empty_sequences.seq"));
  for (const Case& c : {Case{1, true, false, "\nFailed to open sequence file"},
                        Case{0, true, false, "\nFailed to create output file"},
                        Case{1, false, true, "\nSequenceTable opencheckpoint failed"},
                        Case{0, false, true, "\nNo SQL error information could be obtained\nSequenceTable write failed"}}) {
    SCOPED_TRACE(c.text);
    ErrorLog::Clear();
    log_.clear();
    EXPECT_EQ(Run(c.mode, nullptr, c.initialize, c.setFile), 0);
    EXPECT_EQ(ErrorLog::GetText(), c.text);
  }
}

// The current database is the module's: the sequence object's initialize
// makes it KIVSequence for every later table, whatever the connect gave,
// until an import/export object opens its customer database.
TEST_F(SequenceFile, InitializeMakesTheSequenceDatabaseCurrentForLaterTables) {
  auto s = Make();
  // Starts at 1 so that the 0 checked below must have been written by the failed initialize.
  short status = 1;
  s->initialize("NoSuchDataSource", "nobody", "", 1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nNo SQL error information could be obtained");
  // A newly made table object shows the current database. It is already KIVSequence although the
  // connection failed, so the switch does not depend on a successful logon.
  EXPECT_EQ(porticle::DbTableSeqHit(1, porticle::kGeneCode, false).databaseName(), "KIVSequence");

  au::ComPtr<porticle::IPorticleO> o;
  ASSERT_EQ(au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &o), au::S_OK);
  std::int16_t opened = 0;
  o->initialize("01", arrabel::testing::Dsn(), "Cust01", arrabel::testing::TheServer().user, "", "02KIVStore",
                au::Variant(std::int64_t{0}), 0, &opened);
  ASSERT_EQ(opened, 1) << ErrorLog::GetText();
  EXPECT_EQ(porticle::DbTableSeqHit(1, porticle::kGeneCode, false).databaseName(), "Cust01");
  s->initialize(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", 1, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(porticle::DbTableSeqHit(1, porticle::kGeneCode, false).databaseName(), "KIVSequence");
}

TEST_F(SequenceFile, LateBoundAndThroughTheDriverByProgId) {
  // Registration has to come first, since CreateObject looks the class up by its ProgID.
  ASSERT_EQ(PorticleRegisterServer(), au::S_OK);
  au::ComPtr<au::IDispatch> d;
  ASSERT_EQ(au::CreateObject(porticle::kSequenceProgId, &d), au::S_OK);
  ASSERT_EQ(au::PutProperty(d.Get(), "SequenceFile", au::Variant(path_)), au::S_OK);
  au::Variant status;
  ASSERT_EQ(au::CallMethod(d.Get(), "initialize",
                           {au::Variant(arrabel::testing::Dsn()), au::Variant(arrabel::testing::TheServer().user),
                            au::Variant(""), au::Variant(std::int16_t{0})},
                           &status),
            au::S_OK);
  EXPECT_EQ(status.ToInt32(), 1);
  // The late-bound name is "export", a reserved word in C++, which the direct interface offers as
  // exportFile. The file written here is the input for the driver's import below.
  ASSERT_EQ(au::CallMethod(d.Get(), "export", {}, &status), au::S_OK);
  EXPECT_EQ(status.ToInt32(), 1);

  const char* bin = std::getenv("ARRABEL_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string driver = std::string(bin) + "/bin/porticle-run";
  std::string out;
  auto run = [&](const char* command) {
    out.clear();
    return arrabel::testing::RunProgram(
        {driver, command, "--dsn", arrabel::testing::Dsn(), "--user", arrabel::testing::TheServer().user, "--file",
         path_},
        &out);
  };
  ASSERT_EQ(run("register"), 0) << out;
  // Only the sequence row is deleted; its two strings stay. The import must bring the row back and
  // replace the strings without doubling them.
  Sql("DELETE FROM kivsequence.tblSequence WHERE NumericID = -1");
  ASSERT_EQ(run("sequence-import"), 0) << out;
  EXPECT_NE(out.find("begin 1 2\naction Preparing tblSequence for bulk insertion\n"), std::string::npos) << out;
  EXPECT_NE(out.find("transfer 6 1 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("transfer 7 2 2\nend\nstatus 1\n"), std::string::npos) << out;
  EXPECT_EQ(Distributed(), Sql("SELECT '-1:old,5:own'") + Sql("SELECT '-1.1:AA,-1.2:CC,5.1:GG'"));
  std::filesystem::remove(path_);
  // The driver turns the status into its exit code: status 1 ends with 0, status 0 with 1.
  EXPECT_EQ(run("sequence-import"), 1);
  EXPECT_NE(out.find("error text:\nFailed to open sequence file\nstatus 0\n"), std::string::npos) << out;
}

}  // namespace
