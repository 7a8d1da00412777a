// The sample record against the test database: its length limits, the
// values it writes, reading by barcode, updates under the change stamp
// (another connection changing it meanwhile) and deletion with its
// refusals and the memberships that go with the sample.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/tests/samples/SamplesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/StampWindows.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using ledgerin::StampDialog;
using panelry_test::OnNextModal;
using samples_test::AddSample;
using samples_test::Sql;

using SampleRecords = samples_test::SamplesDb;

// One loop covers four fields through a pointer to the setter, each tried on a fresh record with
// the other texts empty, so that a refusal can only come from the field under test.
TEST_F(SampleRecords, EachFieldIsAcceptedAtItsLimitAndRefusedOneCharacterBeyond) {
  struct Limit {
    void (panelry::CProbeData::*set)(const std::string&);
    int limit;
    const char* message;  // for one more character
  } limits[] = {
      {&panelry::CProbeData::SetName, 80, "Probe name is too long (81 characters.)\nPlease use 80 characters or less"},
      {&panelry::CProbeData::SetFluorescentLabel, 3,
       "Probe label is too long (4 characters.)\nPlease use 3 characters or less"},
      {&panelry::CProbeData::SetNotes, 255, "Notes are too long (256 characters.)\nPlease use 255 characters or less"},
      {&panelry::CProbeData::SetReferenceID, 25,
       "Reference ID is too long (26 characters.)\nPlease use 25 characters or less"},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.message);
    BoxScript boxes;
    // The arguments are name, label, amplification and notes; "0" stands for no amplification.
    panelry::CProbeData atLimit("", "", "0", "");
    // Characters, not bytes: "é" is two bytes.
    (atLimit.*l.set)(std::string(l.limit - 1, 'a') + "\xC3\xA9");
    // For the label, with a limit of 3, the text is "aa" plus "é": three characters but four
    // bytes. A check that counted bytes would refuse it here.
    EXPECT_EQ(atLimit.Validate(), 1);
    panelry::CProbeData beyond("", "", "0", "");
    (beyond.*l.set)(std::string(l.limit + 1, 'a'));
    // The box is announced before Validate, because Validate itself raises it.
    boxes.Expect(l.message);
    EXPECT_EQ(beyond.Validate(), 0);
    // The refusal is also kept in the record, word for word as the box showed it.
    EXPECT_EQ(beyond.GetMessage(), l.message);
  }
  // An annotation as long as its maximum is accepted; one more is refused.
  BoxScript boxes;
  panelry::CProbeData probe("", "", "0", "");
  // The last argument is the maximum length, passed as text.
  probe.AddAnnotation("Organ", std::string(255, 'o'), "Organ", "255");
  EXPECT_EQ(probe.Validate(), 1);
  // The same record goes on with its valid Organ, so the refusal must name Sex, the second
  // annotation, and one good annotation does not end the check.
  probe.AddAnnotation("Sex", std::string(256, 's'), "Sex", "255");
  boxes.Expect("The length of Sex annotation  is too long (256 characters).\nPlease use 255 characters or less.");
  EXPECT_EQ(probe.Validate(), 0);
}

// The stages build on one another: the sample created first is then loaded by barcode and finally
// updated twice, all on the row numbered 41.
TEST_F(SampleRecords, CreationAndUpdateWriteAmplificationZeroAndEmptyTextsAsNull) {
  panelry::CProbeData probe("Liver A", "Cy5", "0", "");
  // The text "NULL" is stored as a database null, as the query below shows, and not as a word.
  probe.SetProbeTypeID("NULL");
  // The state does not go to tblProbe but to CurState of the production table, checked separately
  // below.
  probe.SetState("9");
  const long id = probe.CreateProbe_Db();
  // Stops the test on another number, since the SQL and barcodes below spell out 41.
  ASSERT_EQ(id, 41);
  EXPECT_EQ(probe.GetBarcode(), samples_test::Barcode(41));
  // Each column that may be null goes through coalesce, because joining a null with || would turn
  // the whole line into null. Amplification "0", the empty notes and the reference that was not
  // set all come out as NULL.
  EXPECT_EQ(Sql("SELECT coalesce(AmpTypeID::text, 'NULL') || '|' || coalesce(ProbeTypeID::text, 'NULL') || '|' ||"
                " coalesce(Notes, 'NULL') || '|' || coalesce(ReferenceID, 'NULL') || '|' || Tag FROM cust01.tblProbe"
                " WHERE NumericID = 41"),
            "NULL|NULL|NULL|NULL|0");
  EXPECT_EQ(Sql("SELECT CurState FROM kivproduction.tblProbeProdInfo WHERE NumericID = 41"), "9");

  panelry::CProbeData loaded("", "", "", "");
  // A failed load returns 0 and leaves the record without a number, so the same object can be used
  // for the next attempt.
  EXPECT_EQ(loaded.LoadProbe_Db("no such"), 0);
  EXPECT_EQ(loaded.GetNumericID(), "");
  // A scanned barcode in lower case finds the sample.
  std::string lower = samples_test::Barcode(41);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(loaded.LoadProbe_Db(lower), 1);
  EXPECT_EQ(loaded.GetNumericID(), "41");
  EXPECT_EQ(loaded.GetName(), "Liver A");
  EXPECT_EQ(loaded.GetFluorescentLabel(), "Cy5");

  ledgerin::CTimestamp held;
  // An update must carry the stamp its caller last saw; here it is read from tblProbeStats right
  // before the first write.
  ASSERT_EQ(ledgerin::GetTimestamp("Cust01", "tblProbeStats", "41", held), 1);
  struct Write {
    const char* amp;
    const char* stored;
  } writes[] = {{"4", "4"}, {"0", "NULL"}};
  // The first pass stores a real amplification and the second clears it, which shows that "0"
  // overwrites 4 with null and does not merely leave the column alone.
  for (const Write& w : writes) {
    panelry::CProbeData update("Liver B", "Cy3", w.amp, "it's noted");
    update.SetNumericID("41");
    update.SetTimestamp(held);
    update.SetProbeTypeID("2");
    // A quote in a value is doubled, never ends the literal.
    update.AddAnnotation("Organ", "liver', Name = 'x", "Organ", "255");
    // An annotation given as an empty text is written as null, just as empty notes are.
    update.AddAnnotation("Disease", "", "Disease", "255");
    ASSERT_EQ(update.UpdateProbe_Db(), 1);
    // Read again so that the second pass holds the stamp as the first update left it.
    ASSERT_EQ(ledgerin::GetTimestamp("Cust01", "tblProbeStats", "41", held), 1);
    // Had the quote in the Organ text ended the literal, Name would read x. The expected line has
    // Name as Liver B and the whole text, quote included, in Organ.
    EXPECT_EQ(Sql("SELECT coalesce(AmpTypeID::text, 'NULL') || '|' || Name || '|' || Notes || '|' || Organ || '|' ||"
                  " coalesce(Disease, 'NULL') || '|' || ProbeTypeID FROM cust01.tblProbe WHERE NumericID = 41"),
              std::string(w.stored) + "|Liver B|it's noted|liver', Name = 'x|NULL|2");
  }
  // The update carries the name into the production table as well, so both copies agree.
  EXPECT_EQ(Sql("SELECT Name FROM kivproduction.tblProbeProdInfo WHERE NumericID = 41"), "Liver B");
}

// Doubling quotes protects a value but not a column name, so the name of an annotation's column
// has to be a known one. An unknown name ends the update with -201.
TEST_F(SampleRecords, AnUpdateWritesOnlyTheFixedAnnotationColumns) {
  AddSample(42, "Kept");
  ledgerin::CTimestamp held;
  ASSERT_EQ(ledgerin::GetTimestamp("Cust01", "tblProbeStats", "42", held), 1);
  panelry::CProbeData update("Changed", "", "0", "");
  update.SetNumericID("42");
  update.SetTimestamp(held);
  update.AddAnnotation("Name = 'x', Organ", "y", "Organ", "255");
  BoxScript boxes;
  boxes.Expect("Probe Update failed: unknown annotation column Name = 'x', Organ.");
  EXPECT_EQ(update.UpdateProbe_Db(), -201);
  // Name is checked along with Organ: the refusal drops the whole update and not just the bad
  // annotation.
  EXPECT_EQ(Sql("SELECT Name || '|' || Organ FROM cust01.tblProbe WHERE NumericID = 42"), "Kept|Heart");
}

// Each answer to the conflict has its own result: Refresh gives -202 and keeps the stored name,
// Overwrite gives 1 and writes the new one.
TEST_F(SampleRecords, AnUpdateAgainstAStampChangedByASecondConnectionAsksAndRefreshesOrOverwrites) {
  struct Case {
    StampDialog::Choice answer;
    int result;
    const char* name;
  } cases[] = {{StampDialog::Refresh, -202, "Old"}, {StampDialog::Overwrite, 1, "New"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The framework runs SetUp once per test, so it is called by hand here: the second pass adds
    // sample 43 again and needs a fresh start.
    SetUp();
    AddSample(43, "Old");
    ledgerin::CTimestamp held;
    ASSERT_EQ(ledgerin::GetTimestamp("Cust01", "tblProbeStats", "43", held), 1);
    // Runs after the stamp was read, so the held stamp is now out of date. User 9 differs from the
    // session's user 7, which lets the last check tell who wrote last.
    Sql("UPDATE cust01.tblProbeStats SET UpdatedTime = UpdatedTime + interval '2 seconds', UpdatedBy = 9"
        " WHERE NumericID = 43");
    panelry_test::StampWindows stamps;
    // The answer is queued before the update, which shows the window and waits for it.
    stamps.AnswerNext(c.answer);
    panelry::CProbeData update("New", "", "0", "");
    update.SetNumericID("43");
    update.SetTimestamp(held);
    EXPECT_EQ(update.UpdateProbe_Db(), c.result);
    // Comparing the whole list also proves that the question came up exactly once.
    EXPECT_EQ(stamps.shown, std::vector<StampDialog::Kind>{StampDialog::RefreshOptions});
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblProbe WHERE NumericID = 43"), c.name);
    // After Refresh the other user's 9 is still there; after Overwrite the stamp is the session's
    // own 7.
    EXPECT_EQ(Sql("SELECT UpdatedBy FROM cust01.tblProbeStats WHERE NumericID = 43"), c.result == 1 ? "7" : "9");
  }
}

// The Delete Object dialog that comes up: its message, answered; then
// the next one, if any.
void AnswerDeleteList(std::string* message, int answer, std::function<void()> next = {}) {
  // The dialog comes up only after this function has returned, so everything is captured by value.
  // The string behind message must live until then.
  OnNextModal([message, answer, next](platform::ui::Dialog& d) {
    *message = d.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE);
    // The answer is the button of that end code, clicked.
    if (!arrabel::testing::ClickOn(d, answer)) d.reject();
    // Arms the handler for a following dialog while this one is still being answered, so that it
    // is in place when the second list comes up.
    if (next) next();
  });
}

// A slide refers to samples by two columns, and a reference in either one must block the deletion.
TEST_F(SampleRecords, ASampleOnASlideIsNotDeletedWhetherItIsTheFirstOrTheSecond) {
  AddSample(44, "On slide");
  for (const char* column : {"Probe1ID", "Probe2ID"}) {
    SCOPED_TRACE(column);
    // The table is emptied on each pass; otherwise the slide of the first pass would still hold
    // the sample in Probe1ID and the second column would prove nothing.
    Sql(std::string("DELETE FROM cust01.tblKIV; INSERT INTO cust01.tblKIV (NumericID, Barcode, ") + column +
        ") VALUES (500, '05200500', 44)");
    std::string message;
    // Even OK does not get the sample deleted: this list only informs, unlike those for groups and
    // nodes.
    AnswerDeleteList(&message, platform::IDOK);
    panelry::CProbeData probe("", "", "", "");
    // The sample is chosen by the number passed in; the record itself is empty.
    EXPECT_EQ(probe.DeleteProbe("44"), 0);
    EXPECT_EQ(message,
              "This probe is currently being used by the following KIVs. You must remove the probe assignment before "
              "deleting it.");
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbe WHERE NumericID = 44"), "1");
  }
}

TEST_F(SampleRecords, AnAcceptedDeleteRemovesTheMembershipsAndStampsThoseGroupsAndNodes) {
  AddSample(45, "Member");
  AddSample(46, "Other");
  // Sample 45 is in groups 21 and 22, sample 46 in 22 and 23, so 22 is shared and 23 must stay
  // untouched. Node 31 links number 45 twice, as type 3 for the sample and as type 1 for a plate.
  // The stamps start in 2020, so one later than 2021-01-01 was written by the deletion.
  Sql("INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (21, 'First', 7, 0),"
      " (22, 'Second', 7, 0), (23, 'Untouched', 7, 0);"
      "INSERT INTO cust01.tblProbeGroupDtls (ProbeGroupID, ProbeID) VALUES (21, 45), (22, 45), (22, 46), (23, 46);"
      "INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (21, '2020-01-01'),"
      " (22, '2020-01-01'), (23, '2020-01-01');"
      "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description) VALUES (31, 'Liver  ', 'study');"
      "INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES (45, 3, 31), (45, 1, 31);"
      "INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, UpdatedTime) VALUES (31, '2020-01-01');");
  const char* kGroups =
      "The following probe groups contain the probe you have chosen to delete. Do you wish to delete this probe and "
      "remove it from the listed groups?";
  const char* kNodes =
      "The following project hierarchy nodes contain the probe you have chosen to delete. Do you wish to delete "
      "this probe and remove it from the listed nodes?";
  // Declining the groups keeps everything.
  std::string message;
  AnswerDeleteList(&message, platform::IDCANCEL);
  panelry::CProbeData declined("", "", "", "");
  EXPECT_EQ(declined.DeleteProbe("45"), 0);
  EXPECT_EQ(message, kGroups);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbeGroupDtls WHERE ProbeID = 45"), "2");

  std::string groups, nodes;
  // The groups are asked about first and the nodes second, so the second answer is armed from
  // within the first.
  AnswerDeleteList(&groups, platform::IDOK, [&nodes] { AnswerDeleteList(&nodes, platform::IDOK); });
  panelry::CProbeData probe("", "", "", "");
  EXPECT_EQ(probe.DeleteProbe("45"), 1);
  EXPECT_EQ(groups, kGroups);
  EXPECT_EQ(nodes, kNodes);
  // Counts cannot be negative, so a sum of 0 means that each of the four tables has lost its rows.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblProbe WHERE NumericID = 45) +"
                " (SELECT count(*) FROM cust01.tblProbeStats WHERE NumericID = 45) +"
                " (SELECT count(*) FROM kivproduction.tblProbeProdInfo WHERE NumericID = 45) +"
                " (SELECT count(*) FROM cust01.tblProbeGroupDtls WHERE ProbeID = 45)"),
            "0");
  // The plate linked to the same node keeps its link; the other sample keeps its groups.
  EXPECT_EQ(Sql("SELECT string_agg(ObjectType::text, ',') FROM cust01.tblObjectTreeNodeDtls"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbeGroupDtls WHERE ProbeID = 46"), "2");
  // Groups 21 and 22 lost a member and carry a new stamp by user 7. Group 23 did not contain the
  // sample and keeps its 2020 stamp.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM cust01.tblProbeGroupStats"
                " WHERE UpdatedTime > '2021-01-01' AND UpdatedBy = 7"),
            "21,22");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblObjectTreeNodeStats WHERE UpdatedTime > '2021-01-01'"), "1");
}

// A trigger makes the delete from tblProbe fail after the user has agreed. Whatever was removed or
// stamped before that step must be back afterwards.
TEST_F(SampleRecords, AFailedDeleteStepRemovesNothing) {
  AddSample(47, "Stays");
  Sql("INSERT INTO cust01.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES (24, 'G', 7, 0);"
      "INSERT INTO cust01.tblProbeGroupDtls (ProbeGroupID, ProbeID) VALUES (24, 47);"
      "INSERT INTO cust01.tblProbeGroupStats (NumericID, UpdatedTime) VALUES (24, '2020-01-01');"
      "CREATE OR REPLACE FUNCTION cust01.test_fail_probe() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no delete';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_probe BEFORE DELETE ON cust01.tblProbe FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_probe();");
  std::string message;
  AnswerDeleteList(&message, platform::IDOK);
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  panelry::CProbeData probe("", "", "", "");
  EXPECT_EQ(probe.DeleteProbe("47"), 0);
  // The trigger goes before the results are read, so that later tests can delete samples again.
  // The check above is an EXPECT so that a failure there still reaches this line.
  Sql("DROP TRIGGER test_fail_probe ON cust01.tblProbe; DROP FUNCTION cust01.test_fail_probe();");
  // In order: the sample's stamp row, its production row and its membership are still there, and
  // no group stamp has moved.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblProbeStats WHERE NumericID = 47) ||"
                " '|' || (SELECT count(*) FROM kivproduction.tblProbeProdInfo WHERE NumericID = 47) ||"
                " '|' || (SELECT count(*) FROM cust01.tblProbeGroupDtls WHERE ProbeID = 47) ||"
                " '|' || (SELECT count(*) FROM cust01.tblProbeGroupStats WHERE UpdatedTime > '2021-01-01')"),
            "1|1|1|0");
}

}  // namespace
