// The gene entry points of the library: found by name and ordinal, the
// open calls of the main program reaching them, the sequence transfer
// running before configuration and New Gene taking the proposed name.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/tests/genes/GenesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using genes_test::Sql;
using panelry_test::OnNextModal;
using platform::ui::Dialog;

// Needs no database, so it uses no fixture: addresses are compared and no dialog is opened.
TEST(GeneEntries, EachIsFoundByNameAndOrdinalAndTheOpenCallsReachThem) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  struct Row {
    const char* name;
    unsigned ordinal;
    platform::FARPROC function;
  };
  // The expected address is that of the Guarded wrapper, not of the plain function, because the
  // wrapper is what a lookup by name or by ordinal has to give. A new entry point belongs here
  // with both its name and its ordinal.
  const Row rows[] = {
      {"GeneGroupsDialog", 6, platform::AsExport(platform::Guarded<&GeneGroupsDialog>)},
      {"GenesDialog", 21, platform::AsExport(platform::Guarded<&GenesDialog>)},
      {"NewGeneDialog", 30, platform::AsExport(platform::Guarded<&NewGeneDialog>)},
      {"ImportSeqTransferFile", 38, platform::AsExport(platform::Guarded<&ImportSeqTransferFile>)},
      {"CreateSeqExportFile", 39, platform::AsExport(platform::Guarded<&CreateSeqExportFile>)},
      {"CloneSourceDialog", 40, platform::AsExport(platform::Guarded<&CloneSourceDialog>)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::GetProcAddress(panelry, row.name), row.function) << row.name;
    EXPECT_EQ(platform::GetProcAddress(panelry, row.ordinal), row.function) << row.name;
    // NewGeneDialog, ordinal 30, is the one entry not required among the open calls; the others
    // must be found there by name.
    EXPECT_TRUE(row.ordinal == 30 || panelry::open_calls::Find("Panelry", row.name)) << row.name;
  }
  // A module that is not there: the calls answer false and change nothing.
  std::string url = "http://start/";
  // The address starts with a recognisable text, so the check below can tell an untouched argument
  // from one that was cleared.
  EXPECT_FALSE(panelry::open_calls::CallWebLinkUrl("Statmoor", "GetWebLinkURL", 50, 11, &url));
  EXPECT_FALSE(panelry::open_calls::Call("Statmoor", "StatisticsModule"));
  EXPECT_EQ(url, "http://start/");
}

class GeneEntryCalls : public genes_test::GenesDb {};

TEST_F(GeneEntryCalls, NewGeneTakesTheTrimmedNameAndAnswersTheNewId) {
  std::string shown;
  // Set up before the call, since NewGeneDialog returns only after its window has closed. The
  // proposed name is copied out here for the check afterwards.
  OnNextModal([&](Dialog& d) {
    shown = d.ItemText(panelry::IDC_NEWGENE_NAME);
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_NEWGENE_CLONEID, "C-99"));
    EXPECT_TRUE(arrabel::testing::PickComboRow(*d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_NEWGENE_CLONESRC), 0, 0));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  // NumGenes is 60 in the fixture, so the new gene and the returned value are 61. The blanks
  // around the name are gone both in the field and in the stored row.
  EXPECT_EQ(NewGeneDialog("  Keratin  ", nullptr), 61);
  EXPECT_EQ(shown, "Keratin");
  EXPECT_EQ(Sql("SELECT Name || '|' || CloneID FROM cust01.tblGene WHERE NumericID = 61"), "Keratin|C-99");
  OnNextModal([](Dialog& d) { EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL)); });
  // Cancel answers 0, which no new gene can have as its id.
  EXPECT_EQ(NewGeneDialog("Other", nullptr), 0);
}

// The title checks inside the handlers prove that each call opened its own dialog; each is then
// closed by its cancel button.
TEST_F(GeneEntryCalls, CloneSourcesAnswerOneAndTheSequenceImportAnswersItsEndCode) {
  OnNextModal([](Dialog& d) {
    EXPECT_EQ(d.Title(), "Clone Sources");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(CloneSourceDialog(), 1);
  // The import starts in the configured media folder.
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  // Has to be set before the import is called. The dialog shows the folder with a backslash added
  // at its end, even after forward slashes.
  platform::RegSetStringValue(key, "SequenceMediaFolder", "/media/sequences");
  platform::RegCloseKey(key);
  OnNextModal([](Dialog& d) {
    EXPECT_EQ(d.Title(), "Import Sequences");
    EXPECT_EQ(d.ItemText(panelry::IDC_SEQXFER_LOCATION), "/media/sequences\\");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // The call answers IDOK although the window was closed with its IDCANCEL button, so a caller
  // cannot read a cancel from the result.
  EXPECT_EQ(ImportSeqTransferFile(), platform::IDOK);
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  // Takes the folder out again so that tests running later in this process do not start from it.
  platform::RegDeleteValue(key, "SequenceMediaFolder");
  platform::RegCloseKey(key);
}

}  // namespace
