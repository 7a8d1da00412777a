// The sequence transfer dialog with a fake sequence object registered in
// the automation registry: the object's events reach the dialog's sink and
// are shown, an export is booked and named from the server's date and the
// transfer number without ever taking a name that exists, and an import
// needs "Edit Sequences".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/SequenceObject.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using genes_test::Sql;
using panelry::CSequenceTransferDlg;
using panelry_test::RunModal;
using platform::ui::Dialog;

std::vector<std::string> g_calls;
short g_initializeResult = 1;

// Writes or reads the file as the real object would, raising its events in
// their order on the caller's thread.
class FakeSequence : public au::DispatchObject<panelry::ISequence, au::IConnectionPointContainer> {
 public:
  FakeSequence() : point_(au::MakeObject<au::ConnectionPoint<panelry::IPorticleOEvent>>()) {}
  au::HRESULT FindConnectionPoint(const au::IID& iid, au::IConnectionPoint** point) override {
    if (iid != au::IidOf<panelry::IPorticleOEvent>()) return au::CONNECT_E_NOCONNECTION;
    *point = point_.Get();
    point_->AddRef();
    return au::S_OK;
  }
  au::HRESULT errorString(std::string* text) override {
    *text = "the data source refused the login";
    return au::S_OK;
  }
  au::HRESULT initialize(const std::string& dataSource, const std::string&, const std::string&, short mode,
                         short* result) override {
    g_calls.push_back("initialize " + dataSource + " " + std::to_string(mode));
    *result = g_initializeResult;
    return au::S_OK;
  }
  au::HRESULT put_SequenceFile(const std::string& path) override {
    path_ = path;
    return au::S_OK;
  }
  au::HRESULT exportFile(short* result) override {
    const std::filesystem::path file = platform::ResolvePath(path_);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "sequences\n";
    Raise(0);
    *result = 1;
    return au::S_OK;
  }
  au::HRESULT importFile(short* result) override {
    Raise(1);
    *result = 1;
    return au::S_OK;
  }

 private:
  void Raise(short read) {
    point_->Fire([read](panelry::IPorticleOEvent* sink) { return sink->Begin(read, 0); });
    point_->Fire([](panelry::IPorticleOEvent* sink) { return sink->ObjectTransfer(6, 1, 2); });
    point_->Fire([read](panelry::IPorticleOEvent* sink) {
      return sink->Action(read ? "Reading sequence 1 of 2" : "Writing sequence 1 of 2");
    });
    g_calls.push_back("events " + std::to_string(read));
    point_->Fire([](panelry::IPorticleOEvent* sink) { return sink->End(); });
  }
  au::ComPtr<au::ConnectionPoint<panelry::IPorticleOEvent>> point_;
  std::string path_;
};

class SequenceTransfer : public genes_test::GenesDb {
 protected:
  void SetUp() override {
    GenesDb::SetUp();
    server_ = std::filesystem::temp_directory_path() / ("genes-seq-" + std::to_string(::getpid()));
    std::filesystem::remove_all(server_);
    std::filesystem::create_directories(server_);
    Sql("DELETE FROM kivconfig.tblObjects WHERE lower(ObjectName) = 'arrabelserver';"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, Location) VALUES (9301, 'arrabelserver',"
        " 2, '" +
        server_.string() + "')");
    entries_.clsid = *au::Guid::Parse(panelry::kSequenceObjectClassId);
    entries_.description = "Sequence transfer object";
    entries_.progId = panelry::kSequenceObjectProgId;
    entries_.versionIndependentProgId = "";
    entries_.curVer = false;
    g_calls.clear();
    g_initializeResult = 1;
  }
  void TearDown() override {
    Unregister();
    std::filesystem::remove_all(server_);
  }
  void Register() {
    ASSERT_EQ(au::RegisterClassEntries(entries_), au::S_OK);
    au::RegisterClassObject(entries_.clsid, au::FactoryOf<FakeSequence>());
  }
  void Unregister() {
    au::RevokeClassObject(entries_.clsid);
    au::UnregisterClassEntries(entries_);
  }
  // One export on the day; the dialog's file name.
  std::string Export(const char* day, const char* box = "Sequence records export complete.") {
    CSequenceTransferDlg d(1, nullptr, [day] { return std::string(day); });
    BoxScript boxes;
    if (box) boxes.Expect(box);
    std::string name;
    RunModal(d, [&](Dialog&) {
      name = d.FileName();
      EXPECT_EQ(d.Title(), "Export Sequences");
      EXPECT_FALSE(d.IsItemShown(panelry::IDC_SEQXFER_BROWSE));
      if (name == "ARDEC9812.seq") arrabel::testing::SaveScreenshot(d, "sequence_transfer");
      d.ClickItem(panelry::IDC_SEQXFER_TRANSFER);
      EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_SEQXFER_TRANSFER));
      EXPECT_TRUE(d.IsItemEnabled(platform::IDCANCEL));
      d.ClickItem(platform::IDCANCEL);
    });
    return name;
  }
  std::filesystem::path server_;
  au::ClassEntries entries_;
};

TEST(SequenceFileNames, MonthYearAndNumber) {
  struct Case {
    const char* date;
    long number;
    const char* name;
  };
  const Case cases[] = {
      {"12/15/1998", 12, "ARDEC9812.seq"}, {"01/02/2027", 5, "ARJAN275.seq"}, {"13/01/2026", 1, ""}, {"", 1, ""}};
  for (const Case& c : cases) EXPECT_EQ(panelry::SequenceExportFileName(c.date, c.number), c.name) << c.date;
}

TEST_F(SequenceTransfer, AnExportIsWrittenBookedAndTheNextOneOfTheDayTakesAnotherName) {
  Register();
  EXPECT_EQ(Export("12/15/1998"), "ARDEC9812.seq");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"initialize " + arrabel::testing::Dsn() + " 0", "events 0"}));
  EXPECT_EQ(CSequenceTransferDlg::LastAction(), "Writing sequence 1 of 2");
  EXPECT_TRUE(std::filesystem::exists(server_ / "Arrabel" / "Sequence" / "ARDEC9812.seq"));
  EXPECT_EQ(Sql("SELECT NumericID || '|' || FileName || '|' || UserID || '|' || (Date IS NOT NULL) FROM"
                " kivproduction.tblSequenceTransfer"),
            "12|ARDEC9812.seq|7|true");
  // The counter moved on; a file left by another export of the day is not overwritten.
  std::ofstream(server_ / "Arrabel" / "Sequence" / "ARDEC9813.seq") << "kept\n";
  EXPECT_EQ(Export("12/15/1998"), "ARDEC9814.seq");
  std::ifstream kept(server_ / "Arrabel" / "Sequence" / "ARDEC9813.seq");
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(Sql("SELECT string_agg(FileName::text, ',' ORDER BY NumericID) FROM kivproduction.tblSequenceTransfer"),
            "ARDEC9812.seq,ARDEC9814.seq");
}

TEST_F(SequenceTransfer, WithoutTheObjectOrWhenItRefusesNothingIsBooked) {
  EXPECT_EQ(Export("12/15/1998", "Could not connect to the Sequence transfer component."), "ARDEC9812.seq");
  Register();
  g_initializeResult = 0;
  EXPECT_EQ(Export("12/15/1998", "Error transferring sequences: the data source refused the login"), "ARDEC9812.seq");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblSequenceTransfer"), "0");
}

TEST_F(SequenceTransfer, AnImportNeedsEditSequencesThenReadsTheChosenFileWithItsStatusWindow) {
  Register();
  const std::filesystem::path media = server_ / "media";
  std::filesystem::create_directories(media);
  std::ofstream(media / "ARDEC9812.SEQ") << "sequences\n";
  struct Case {
    bool mayEdit;
    const char* box;
    int result;
  };
  for (const Case c : {Case{false, "You do not have the privilege to import sequences", 0},
                       Case{true, "Sequence records import complete.", 1}}) {
    SCOPED_TRACE(c.mayEdit);
    genes_test::SetRight(genes_test::kEditSequences, c.mayEdit);
    g_calls.clear();
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", (media / "ARDEC9812.SEQ").string());
    BoxScript boxes;
    if (c.mayEdit) boxes.Expect("We recommend that you make a backup", platform::IDYES);
    boxes.Expect(c.box);
    CSequenceTransferDlg d(2);
    RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.Title(), "Import Sequences");
      d.ClickItem(panelry::IDC_SEQXFER_BROWSE);
      EXPECT_EQ(d.FileName(), "ARDEC9812.SEQ");
      d.ClickItem(panelry::IDC_SEQXFER_TRANSFER);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_SEQXFER_TRANSFER), c.result == 0);
      d.ClickItem(platform::IDCANCEL);
    });
    EXPECT_EQ(g_calls.size(), c.mayEdit ? 2u : 0u);
    if (c.mayEdit) {
      EXPECT_EQ(CSequenceTransferDlg::LastAction(), "Reading sequence 1 of 2");
    }
  }
}

}  // namespace
