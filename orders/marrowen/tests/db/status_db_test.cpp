// The slide status objects against the real schemas, created by ProgID and
// driven as their callers drive them (the batch dialog sets its properties
// late-bound, by name). Rows are set up and checked with psql, outside the
// code under test. Ids 3300-3599 are this file's.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "orders/Marrowen.h"
#include "orders/marrowen/Statements.h"
#include "testing/Testing.h"

namespace marrowen {
namespace {

using au::ComPtr;
using au::Variant;
namespace t = arrabel::testing;

// Runs psql and returns its output without the trailing line ends. The expected texts below rely
// on its layout: columns joined by "|", one row per line, booleans as t or f, NULL as nothing. A
// failing statement is reported with its text and output but the test goes on, since gtest's
// ASSERT macros need a function returning void.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// For statements whose output is of no interest; the exit code is still checked in Query.
void Exec(const std::string& sql) {
  Query(sql);
}

// Goes the way a client goes: an object is made from its ProgID as IDispatch and then asked for
// its typed interface. When no object could be made the returned pointer is null, so the tests
// check it with ASSERT_TRUE before they use it.
template <class I>
ComPtr<I> Create(const char* progId) {
  ComPtr<au::IDispatch> object;
  EXPECT_EQ(au::CreateObject(progId, &object), au::S_OK) << progId;
  ComPtr<I> typed;
  if (object) {
    EXPECT_EQ(object.As(&typed), au::S_OK) << progId;
  }
  return typed;
}

std::string MessageOf(IKivStatus* status) {
  std::string m;
  status->get_Message(&m);
  return m;
}

// Fixture of the tests: SetUp registers the classes and removes the rows earlier tests left, while
// BatchReview and Call drive a slide status object by name. There is no cleanup after a test, so a
// new table used here has to be added to SetUp's deletes.
class StatusObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The objects are created by ProgID, so the entries must be in the classes root first. When
    // this fails gtest does not run the test body.
    ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
    // The cust01 tables are shared and lose only the ids of this file, with batch types numbered
    // 33 to 35. The kivstat, kivproduction and kivrelvo tables are emptied completely, because
    // several tests read them without a WHERE and expect only their own rows.
    Exec(
        "DELETE FROM cust01.tblKiv WHERE NumericID BETWEEN 3300 AND 3599;"
        "DELETE FROM cust01.tblProbe WHERE NumericID BETWEEN 3300 AND 3599;"
        "DELETE FROM cust01.tblBatch WHERE NumericID BETWEEN 3300 AND 3599;"
        "DELETE FROM cust01.tblBatchType WHERE NumericID BETWEEN 33 AND 35;"
        "DELETE FROM cust01.tblKivDesign WHERE NumericID BETWEEN 3300 AND 3599;"
        "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 3300 AND 3599;"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID BETWEEN 3300 AND 3599;"
        "DELETE FROM kivstat.tblKivFab; DELETE FROM kivstat.tblKivStat; DELETE FROM kivstat.tblBatchStat;"
        "DELETE FROM kivproduction.tblKivProdInfo; DELETE FROM kivproduction.tblBatchProdInfo;"
        "DELETE FROM kivproduction.tblHybridization; DELETE FROM kivproduction.tblDbTransfer;"
        "DELETE FROM kivrelvo.tblOrderHyb; DELETE FROM kivrelvo.tblTransaction");
  }

  // What the batch processing dialog sets, in its order, by name.
  ComPtr<IKivStatus> BatchReview(const char* customer, std::int32_t batch, std::int16_t review,
                                 const std::string& barcode, const std::string& note) {
    // A new object per call, so no value set by one review is carried into another.
    ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
    EXPECT_TRUE(status);
    // The EXPECT above does not leave the function, so a null object has to be handed back before
    // the puts use it.
    if (!status) return status;
    // Each put is checked by itself, so a name or value type the object does not take shows up
    // here and not as a puzzling failure of the method called later.
    EXPECT_EQ(au::PutProperty(status.Get(), "Database", Variant("Cust01")), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "CustomerId", Variant(customer)), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "Employee", Variant(std::int16_t{7})), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "Connection", Variant(t::ConnectString())), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "BatchID", Variant(batch)), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "BatchReviewId", Variant(review)), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "BatchBarcode", Variant(barcode)), au::S_OK);
    EXPECT_EQ(au::PutProperty(status.Get(), "BatchQcNote", Variant(note)), au::S_OK);
    return status;
  }

  // Calls a method without arguments by name and returns the number it left in the result: the
  // tests expect 0 when it is done and 1 when it is refused, matching S_OK and S_FALSE.
  std::int32_t Call(IKivStatus* status, const char* method) {
    Variant result;
    au::CallMethod(status, method, {}, &result);
    return result.ToInt32();
  }
};

// Three slides of batch 330, made at site "03" and kept under customer "02"
// with the negated batch id; the "03" rows of the same ids are other slides.
void BatchFixture() {
  // Slides 3301 and 3302 start in state 5 with approved grades 1 and 2, slide 3303 in state 24
  // with grade 3. Slide 3304 has batch 331 in tblKiv and must keep its state. Only "03" has a
  // batch statistics row, so the one for "02" has to be inserted while the other is updated.
  Exec(
      "INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID, ShipState) VALUES "
      "(3301, 'K3301', 330, 5), (3302, 'K3302', 330, 5), (3303, 'K3303', 330, 24), (3304, 'K3304', 331, 5);"
      "INSERT INTO kivstat.tblKivFab (CustomerID, KivID, BatchID, ApprovedGrade) VALUES "
      "('02', 3301, -330, 1), ('02', 3302, -330, 2), ('02', 3303, -330, 3), ('03', 3304, 330, 1);"
      "INSERT INTO kivproduction.tblKivProdInfo (CustomerID, NumericID, CurState, Quality) VALUES "
      "('02', 3301, 5, NULL), ('02', 3302, 5, NULL), ('02', 3303, 24, 3), ('03', 3301, 5, NULL);"
      "INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, CurState, Done) VALUES "
      "('02', -330, 20, 0), ('03', 330, 20, 0);"
      "INSERT INTO kivstat.tblBatchStat (CustomerID, BatchID, Barcode, QCReviewID, GradeAgain) VALUES "
      "('03', 330, 'OLD330', 1, 1)");
}

TEST_F(StatusObjects, ApprovedBatchAtSite03WritesItsOwnAndThe02RowsInOneTransaction) {
  BatchFixture();
  // The note has two double blanks that must reach QCNotes as typed. The barcode differs from the
  // stored OLD330, which shows which of the two statistics rows takes it.
  ComPtr<IKivStatus> status = BatchReview("03", 330, kApprovingReview, "BAT330", "good  batch,  two blanks");
  ASSERT_TRUE(status);
  EXPECT_EQ(Call(status.Get(), "SetBatchQualityValues"), 0) << MessageOf(status.Get());
  EXPECT_EQ(MessageOf(status.Get()), "");

  // Both rows go from state 20 to 21 with quality 1 and Done 1, although the object was given only
  // customer "03" and batch 330. The date is checked for being set, as its value changes with each
  // run.
  EXPECT_EQ(Query("SELECT CustomerID, NumericID, Quality, CurState, Done, Complete IS NOT NULL FROM "
                  "kivproduction.tblBatchProdInfo ORDER BY CustomerID"),
            "02|-330|1|21|1|t\n03|330|1|21|1|t");
  // The "02" row is new and carries the batch barcode; the "03" row keeps its own.
  EXPECT_EQ(Query("SELECT CustomerID, BatchID, Barcode, QCReviewID, GradedBy, GradedOn IS NOT NULL, GradeAgain, "
                  "QCNotes FROM kivstat.tblBatchStat ORDER BY CustomerID"),
            "02|-330|BAT330|33|7|t|0|good  batch,  two blanks\n03|330|OLD330|33|7|t|0|good  batch,  two blanks");
  // Approved grades copied; FAB slides move to RTH, a slide graded 3 never does.
  EXPECT_EQ(Query("SELECT CustomerID, NumericID, Quality, CurState FROM kivproduction.tblKivProdInfo "
                  "ORDER BY CustomerID, NumericID"),
            "02|3301|1|24\n02|3302|2|24\n02|3303|3|24\n03|3301||5");
  // ShipState in tblKiv follows the slides of batch 330: 3301 and 3302 go from 5 to 24, 3303 was
  // at 24 already, and 3304 of batch 331 stays at 5.
  EXPECT_EQ(Query("SELECT NumericID, ShipState FROM cust01.tblKiv WHERE NumericID BETWEEN 3301 AND 3304 "
                  "ORDER BY NumericID"),
            "3301|24\n3302|24\n3303|24\n3304|5");
}

TEST_F(StatusObjects, AFailingStatementOfABatchReviewLeavesEveryRowAsItWas) {
  BatchFixture();
  // Packs the batch rows into one text, here "02-33020,0333020" from customer, id and state, next
  // to the number of statistics rows. Ordering inside string_agg keeps the text the same from one
  // read to the next.
  const std::string before = Query(
      "SELECT (SELECT string_agg(CustomerID || NumericID || CurState, ',' ORDER BY CustomerID) FROM "
      "kivproduction.tblBatchProdInfo), (SELECT count(*) FROM kivstat.tblBatchStat)");
  // Too long for the batch barcode column: the insert of the "02" row fails
  // after the "02" production row was already written.
  ComPtr<IKivStatus> status = BatchReview("03", 330, kApprovingReview, "BARCODE-TOO-LONG", "");
  ASSERT_TRUE(status);
  EXPECT_EQ(Call(status.Get(), "SetBatchQualityValues"), 1);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this text. What follows it comes from the driver and is not compared.
  EXPECT_EQ(MessageOf(status.Get()).rfind("Error executing SQL INSERT. ", 0), 0u) << MessageOf(status.Get());
  // The same query as before the call: a changed state would show that an update was kept, a count
  // of 2 that the "02" statistics row was.
  EXPECT_EQ(Query("SELECT (SELECT string_agg(CustomerID || NumericID || CurState, ',' ORDER BY CustomerID) FROM "
                  "kivproduction.tblBatchProdInfo), (SELECT count(*) FROM kivstat.tblBatchStat)"),
            before);
}

TEST_F(StatusObjects, RejectedBatchGradesItsSlides3AndMovesThemBackToFab) {
  Exec(
      "INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID, ShipState) VALUES (3311, 'K3311', 340, 24);"
      "INSERT INTO kivstat.tblKivFab (CustomerID, KivID, BatchID, ApprovedGrade) VALUES ('01', 3311, 340, 1);"
      "INSERT INTO kivproduction.tblKivProdInfo (CustomerID, NumericID, CurState, Quality) VALUES "
      "('01', 3311, 24, 1);"
      "INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, CurState) VALUES ('01', 340, 20)");
  // Review 12 takes the place of the approving one. Customer "01" has only the row of batch 340
  // itself, so the queries below expect a single row each.
  ComPtr<IKivStatus> status = BatchReview("01", 340, 12, "BAT340", "");
  ASSERT_TRUE(status);
  EXPECT_EQ(Call(status.Get(), "SetBatchQualityValues"), 0) << MessageOf(status.Get());
  // The batch still moves to state 21 and is done, as after an approval; only its quality tells
  // the difference, 0 here and 1 there.
  EXPECT_EQ(Query("SELECT Quality, CurState, Done FROM kivproduction.tblBatchProdInfo"), "0|21|1");
  // No statistics row existed, so the inserted one carries the given barcode. The empty note must
  // arrive as NULL, not as an empty text.
  EXPECT_EQ(Query("SELECT BatchID, Barcode, QCReviewID, QCNotes IS NULL FROM kivstat.tblBatchStat"), "340|BAT340|12|t");
  // The approved grade 1 of tblKivFab is not used: quality goes from 1 to 3 and the state from 24
  // back to 5, the opposite way to an approving review.
  EXPECT_EQ(Query("SELECT Quality, CurState FROM kivproduction.tblKivProdInfo"), "3|5");
  EXPECT_EQ(Query("SELECT ShipState FROM cust01.tblKiv WHERE NumericID = 3311"), "5");
}

// Slide 3401 with probes 3401 and 3402, batch 3401 of type 34 with design
// 3401 and plates 3401 and 3402. Slide 3402 of batch 3402 uses probe 3402
// and plate 3402 and is marked; its batch holds plate 3402.
void SlideFixture(int partTag) {
  // A negative value stands for NULL, so a test can also start from parts that were never marked.
  const std::string tag = partTag < 0 ? "NULL" : std::to_string(partTag);
  // Only the slide, batch and parts of 3401 take the given tag. Slide 3402, batch 3402 and type 35
  // are fixed at 1, because they are what keeps probe 3402 and plate 3402 in use. The statistics
  // row starts with 9 in both columns, a value no expected result of a successful review contains.
  Exec("INSERT INTO cust01.tblProbe (NumericID, Tag) VALUES (3401, " + tag + "), (3402, " + tag +
       ");"
       "INSERT INTO cust01.tblBatchType (NumericID, DesignID, Tag) VALUES (34, 3401, " +
       tag + "), (35, NULL, 1);" + "INSERT INTO cust01.tblKivDesign (NumericID, Tag) VALUES (3401, " + tag +
       ");"
       "INSERT INTO cust01.tblBatch (NumericID, BatchTypeID, Tag) VALUES (3401, 34, " +
       tag + "), (3402, 35, 1);" + "INSERT INTO cust01.tblPlate (NumericID, Tag) VALUES (3401, " + tag + "), (3402, " +
       tag +
       ");"
       "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (3401, 3401, 1), (3401, 3402, 2), "
       "(3402, 3402, 1);"
       "INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, Tag) VALUES "
       "(3401, 'K3401', 3401, 3401, 3402, " +
       tag + "), (3402, 'K3402', 3402, 3402, NULL, 1);" +
       "INSERT INTO kivstat.tblKivStat (CustomerID, KivID, exported, GradeAgain) VALUES ('01', 3401, 9, 9)");
}

// Reads all marks around slide 3401 as one line: the slide, probes 3401 and 3402, batch, type,
// design, plates 3401 and 3402, then exported, GradeAgain, review, grader and note. In SQL a NULL
// joined with || makes the whole text NULL, hence the coalesce around columns that may be empty.
std::string SlideMarks() {
  return Query(
      "SELECT (SELECT coalesce(Tag::text, 'null') FROM cust01.tblKiv WHERE NumericID = 3401) || ' probes ' || "
      "(SELECT string_agg(coalesce(Tag::text, 'null'), ',' ORDER BY NumericID) FROM cust01.tblProbe WHERE "
      "NumericID IN (3401, 3402)) || ' batch ' || (SELECT Tag FROM cust01.tblBatch WHERE NumericID = 3401) || "
      "' type ' || (SELECT Tag FROM cust01.tblBatchType WHERE NumericID = 34) || ' design ' || "
      "(SELECT Tag FROM cust01.tblKivDesign WHERE NumericID = 3401) || ' plates ' || "
      "(SELECT string_agg(coalesce(Tag::text, 'null'), ',' ORDER BY NumericID) FROM cust01.tblPlate WHERE "
      "NumericID IN (3401, 3402)) || ' stat ' || (SELECT exported || ',' || GradeAgain || ',' || "
      "coalesce(QCReviewID::text, 'null') || ',' || coalesce(GradedBy::text, '') || ',' || coalesce(QCNote, 'null') "
      "FROM "
      "kivstat.tblKivStat WHERE KivID = 3401)");
}

TEST_F(StatusObjects, SlideReviewMarksOrReleasesTheSlideAndItsPartsByExportCode) {
  struct Case {
    std::int16_t exportCode;
    int startTag;  // of the slide and its parts; -1 NULL
    std::string marks;
  };
  // The shared probe and plate stay marked while slide 3402 and its batch
  // are; code 3 leaves the slide itself alone.
  const Case cases[] = {
      {1, -1, "1 probes 1,1 batch 1 type 1 design 1 plates 1,1 stat 1,0,5,7,re  viewed"},
      {0, 1, "-10 probes 0,1 batch 0 type 0 design 0 plates 0,1 stat 0,1,5,7,re  viewed"},
      {2, 1, "0 probes 0,1 batch 0 type 0 design 0 plates 0,1 stat 0,0,5,7,re  viewed"},
      {3, 1, "1 probes -10,1 batch -10 type -10 design -10 plates -10,1 stat 1,0,5,7,re  viewed"},
  };
  // Each case runs one export code against fresh rows and compares the whole line. With code 0,
  // for instance, all tags start at 1: slide 3401 ends at -10, probe 3401 at 0, and probe 3402
  // stays at 1 because marked slide 3402 uses it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportCode);
    // gtest runs SetUp once per test, but the four cases insert the same ids, so the rows have to
    // be removed before each of them.
    SetUp();
    SlideFixture(c.startTag);
    ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
    ASSERT_TRUE(status);
    status->put_Connection(t::ConnectString());
    status->put_Database("Cust01");
    status->put_CustomerId("01");
    EXPECT_EQ(status->put_Employee(7), au::S_OK);
    // Found by barcode, the id kept for later calls.
    status->put_KivBarcode(" K3401 ");
    EXPECT_EQ(status->put_ExportCode(c.exportCode), au::S_OK);
    status->put_KivReviewId(5);
    // The double blank in the note must still be there in the expected line.
    status->put_KivQcNote("re  viewed");
    EXPECT_EQ(status->SetKivQualityValues(), au::S_OK) << MessageOf(status.Get());
    // The id was never put. It can only come from the lookup by barcode, which was given with
    // blanks around it.
    std::int32_t id = 0;
    status->get_KivId(&id);
    EXPECT_EQ(id, 3401);
    EXPECT_EQ(SlideMarks(), c.marks);
  }
}

TEST_F(StatusObjects, RefusedValuesAndMissingSettingsSayWhyAndTouchNothing) {
  // All tags start at 0 and the statistics row at 9,9, so that any write by the refused calls
  // would show in the last comparison.
  SlideFixture(0);
  ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
  ASSERT_TRUE(status);
  // Refused puts keep the value they had.
  EXPECT_EQ(status->put_ExportCode(4), au::S_FALSE);
  // The message names the value that was refused and the range it has to be in.
  EXPECT_EQ(MessageOf(status.Get()), "ExportCode, 4 (range 0-3), Invalid value specified.");
  EXPECT_EQ(au::PutProperty(status.Get(), "Employee", Variant(std::int16_t{0})), au::S_FALSE);
  EXPECT_EQ(MessageOf(status.Get()), "Employee ID 0, Invalid value specified.");
  // Started at values other than the expected ones, so the checks also show that the getters wrote
  // something.
  std::int16_t code = 0, employee = 1;
  status->get_ExportCode(&code);
  status->get_Employee(&employee);
  // A code never set reads -1, because 0 is itself a valid export code.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(employee, 0);

  struct Step {
    std::function<void()> set;
    std::string message;
  };
  // The steps build on each other: the object keeps what earlier steps set, so each one supplies
  // the next missing value and the complaint moves on. Their order is the order in which
  // SetKivQualityValues checks, and inserting a step elsewhere changes the messages after it. An
  // unknown barcode gives the same message as a missing id.
  const std::vector<Step> steps = {
      {[&] { status->put_CustomerId("01"); }, "Employee ID, No value specified."},
      // Neither the data source nor the login make a connection.
      {[&] {
         status->put_Employee(7);
         status->put_DataSource(t::Dsn());
         status->put_UserId(t::TheServer().user);
       },
       "Connection, No value specified."},
      {[&] { status->put_Connection(t::ConnectString()); }, "Database name, No value specified."},
      {[&] { status->put_Database("Cust01"); }, "KIV ID, No value specified."},
      {[&] { status->put_KivBarcode("NOSUCH"); }, "KIV ID, No value specified."},
      {[&] { status->put_KivBarcode("K3401"); }, "Export Code, No value specified."},
      {[&] { status->put_ExportCode(1); }, "Kiv Review ID, No value specified."},
  };
  for (const Step& s : steps) {
    s.set();
    EXPECT_EQ(status->SetKivQualityValues(), au::S_FALSE);
    EXPECT_EQ(MessageOf(status.Get()), s.message);
  }
  // Exactly what SlideFixture(0) wrote: after all the refused calls no tag is set and the
  // statistics row has no review, grader or note.
  EXPECT_EQ(SlideMarks(), "0 probes 0,0 batch 0 type 0 design 0 plates 0,0 stat 9,9,null,,null");
  // The connect string and the password are never read back.
  std::string connection = "x", password = "x";
  status->put_Password("secret");
  status->get_Connection(&connection);
  status->get_Password(&password);
  EXPECT_EQ(connection + password, "");
}

TEST_F(StatusObjects, BillingKeepsTheCommentAndTakesTheOrderLineFromAnotherSlide) {
  Exec(
      "INSERT INTO cust01.tblKiv (NumericID, Barcode, Probe1ID, Probe2ID) VALUES (3501, 'K3501', 11, 12);"
      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, OrderHybId) VALUES ('01', 3502, 77)");
  ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
  ASSERT_TRUE(status);
  status->put_Connection(t::ConnectString());
  status->put_Database("Cust01");
  status->put_CustomerId("01");
  status->put_Employee(7);
  status->put_KivId(3501);
  status->put_BillCode(4);
  // Blanks at the ends are to go, those inside are to stay, and the quote has to survive being
  // written into a statement.
  status->put_Comment("  it's   billed  ");
  // The first call has to create the row of slide 3501, with probes 11 and 12 taken from tblKiv.
  ASSERT_EQ(status->SetBillingValues(), au::S_OK) << MessageOf(status.Get());
  Exec("UPDATE kivproduction.tblHybridization SET OrderHybId = 77 WHERE KIVID = 3501");
  ASSERT_EQ(status->SetBillingValues(), au::S_OK) << MessageOf(status.Get());
  // The row of 3502 is expected empty apart from its id: it lost the order line, and nothing of
  // the billing was written to it.
  EXPECT_EQ(Query("SELECT KIVID, Probe1ID, Probe2ID, OrderHybId, BillCode, BilledBy, BilledOn IS NOT NULL, "
                  "BillComment FROM kivproduction.tblHybridization ORDER BY KIVID"),
            "3501|11|12|77|4|7|t|it's   billed\n3502||||||f|");
}

TEST_F(StatusObjects, InvoiceMarksTheTransferAndTheHybridizationsOfItsSlides) {
  // Two near misses surround the wanted rows: transfer 36 of the same customer, and transfer 35 of
  // customer "02", whose slide even has the same id 3541.
  Exec(
      "INSERT INTO kivproduction.tblDbTransfer (CustomerId, TransferId) VALUES ('01', 35), ('01', 36), ('02', 35);"
      "INSERT INTO kivproduction.tblKivProdInfo (CustomerID, NumericID, TransferID) VALUES ('01', 3541, 35), "
      "('01', 3542, 36), ('02', 3541, 35);"
      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID) VALUES ('01', 3541), ('01', 3542), "
      "('02', 3541)");
  ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
  ASSERT_TRUE(status);
  status->put_Connection(t::ConnectString());
  status->put_CustomerId("01");
  status->put_Employee(9);
  // Refused first for the missing transfer; the same object then succeeds once it is put, so a
  // refusal does not spoil it.
  EXPECT_EQ(status->SetInvoiceValues(), au::S_FALSE);
  EXPECT_EQ(MessageOf(status.Get()), "Transfer ID, No value specified.");
  status->put_Transfer(35);
  ASSERT_EQ(status->SetInvoiceValues(), au::S_OK) << MessageOf(status.Get());
  // Only the row matching both customer and transfer is marked.
  EXPECT_EQ(Query("SELECT CustomerId, TransferId, InvoiceState, InvoicedBy, InvoicedOn IS NOT NULL FROM "
                  "kivproduction.tblDbTransfer ORDER BY CustomerId, TransferId"),
            "01|35|1|9|t\n01|36|||f\n02|35|||f");
  // Hybridization rows hold no transfer id in this fixture, so the slide has to be found through
  // tblKivProdInfo: 3541 of "01" belongs to transfer 35, 3542 to 36.
  EXPECT_EQ(Query("SELECT CustomerID, KIVID, InvoiceState, InvoicedBy, InvoicedOn IS NOT NULL FROM "
                  "kivproduction.tblHybridization ORDER BY CustomerID, KIVID"),
            "01|3541|1|9|t\n01|3542|||f\n02|3541|||f");
}

// Order 3501 has lines in states 5, 7 and 3.
void OrderFixture() {
  Exec(
      "INSERT INTO kivrelvo.tblTransaction (NumericID, State, Tag, OMTag) VALUES (3501, 9, 0, 0), (3502, 9, 0, 0);"
      "INSERT INTO kivrelvo.tblOrderHyb (NumericID, TransactionID, State) VALUES "
      "(3511, 3501, 5), (3512, 3501, 7), (3513, 3501, 3), (3521, 3502, 8)");
}

TEST_F(StatusObjects, OrderLineUpdateSetsTheOrderToItsLowestLineState) {
  OrderFixture();
  ComPtr<IRelvo> relvo = Create<IRelvo>(kRelvoProgId);
  ASSERT_TRUE(relvo);
  relvo->put_RelvoConnection(t::ConnectString());
  // The quote in the barcode shows that the text is escaped on its way into the statement and
  // stored as given.
  relvo->put_KivBarcode("K'3512");
  relvo->put_State(7);
  relvo->put_BillCode(2);
  Variant result;
  // Called by name, so the argument count check and conversion in the constructor's table are run
  // as well.
  ASSERT_EQ(au::CallMethod(relvo.Get(), "UpdateOrder", {Variant(std::int32_t{3512})}, &result), au::S_OK);
  EXPECT_EQ(result.ToInt32(), 0);
  EXPECT_EQ(Query("SELECT NumericID, KIVBarcode, State, BillCode, Tag, OMTag FROM kivrelvo.tblOrderHyb WHERE "
                  "NumericID = 3512"),
            "3512|K'3512|7|2|1|1");
  EXPECT_EQ(Query("SELECT NumericID, State, Tag, OMTag FROM kivrelvo.tblTransaction ORDER BY NumericID"),
            "3501|3|1|1\n3502|9|0|0");
  std::string connection = "x";
  relvo->get_RelvoConnection(&connection);
  EXPECT_EQ(connection, "");
}

TEST_F(StatusObjects, OrderLineUpdateRefusals) {
  OrderFixture();
  // Lines and orders together in one text. An unset tag is read as 0, because a NULL would make
  // the whole entry NULL and string_agg would leave it out.
  const std::string before = Query(
      "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(Tag, 0), ',' ORDER BY NumericID) FROM "
      "(SELECT NumericID, State, Tag FROM kivrelvo.tblOrderHyb UNION ALL SELECT NumericID, State, Tag FROM "
      "kivrelvo.tblTransaction) r");
  struct Case {
    std::string connect;
    std::string barcode;
    std::int32_t state, billCode, order;
    std::string message;
  };
  // Listed in the order UpdateOrder checks: connection, barcode, state, bill code, and last the
  // line itself, which is known to be missing only after an update that changed no row.
  const Case cases[] = {
      {"DSN=no-such-source", "K1", 3, 2, 3512,
       "Database connection is not open. Connection string: \"DSN=no-such-source\""},
      {t::ConnectString(), "", 3, 2, 3512, "Kiv barcode is empty"},
      {t::ConnectString(), "K1", 0, 2, 3512, "Incorrect state"},
      {t::ConnectString(), "K1", 3, 0, 3512, "Incorrect bill code"},
      // No such order line: nothing written, and not reported as done.
      {t::ConnectString(), "K1", 3, 2, 9999, "Order line 9999 not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new object for each case, since an open order-service connection ignores a connect text
    // put later.
    ComPtr<IRelvo> relvo = Create<IRelvo>(kRelvoProgId);
    ASSERT_TRUE(relvo);
    relvo->put_RelvoConnection(c.connect);
    relvo->put_KivBarcode(c.barcode);
    relvo->put_State(c.state);
    relvo->put_BillCode(c.billCode);
    EXPECT_EQ(relvo->UpdateOrder(c.order), au::S_FALSE);
    std::string message;
    relvo->get_Message(&message);
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || State || ':' || coalesce(Tag, 0), ',' ORDER BY NumericID) "
                  "FROM (SELECT NumericID, State, Tag FROM kivrelvo.tblOrderHyb UNION ALL SELECT NumericID, State, "
                  "Tag FROM kivrelvo.tblTransaction) r"),
            before);
}

TEST_F(StatusObjects, OrderLineFoundThroughTheSlidesHybridization) {
  OrderFixture();
  Exec(
      "INSERT INTO kivproduction.tblKivProdInfo (CustomerID, NumericID, Barcode) VALUES ('01', 3531, 'K3531 '), "
      "('01', 3532, 'K3532');"
      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, OrderHybId) VALUES ('01', 3531, 3513), "
      "('01', 3532, NULL)");
  ComPtr<IRelvo> relvo = Create<IRelvo>(kRelvoProgId);
  ASSERT_TRUE(relvo);
  relvo->put_Connection(t::ConnectString());
  relvo->put_RelvoConnection(t::ConnectString());
  relvo->put_State(4);
  relvo->put_BillCode(1);
  // No order line: done, nothing written, the barcode taken.
  EXPECT_EQ(relvo->UpdateOrderByKivId(3532, "01"), au::S_OK);
  std::string barcode, message;
  relvo->get_KivBarcode(&barcode);
  EXPECT_EQ(barcode, "K3532");
  // The same object goes on with another slide, and its barcode replaces the one read before.
  EXPECT_EQ(relvo->UpdateOrderByKivId(3531, "01"), au::S_OK);
  EXPECT_EQ(Query("SELECT KIVBarcode, State FROM kivrelvo.tblOrderHyb WHERE NumericID = 3513"), "K3531|4");
  EXPECT_EQ(Query("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 3501"), "4");
  // A slide without a hybridization row.
  EXPECT_EQ(relvo->UpdateOrderByKivId(3539, "01"), au::S_FALSE);
  relvo->get_Message(&message);
  // The same heading as for a failed query, although here the query ran and found no row.
  EXPECT_EQ(message.rfind("Error executing SQL SELECT. ", 0), 0u) << message;
  EXPECT_NE(message.find("\nSELECT P.Barcode, H.OrderHybId FROM "), std::string::npos) << message;
  // A statement the database refuses is a database error with the driver's
  // text and the statement, and writes no order line.
  relvo->put_State(6);
  // Renaming the table makes the database refuse the SELECT while the connection itself stays
  // good. It is renamed back before any check, so a failed one can't leave it missing for later
  // tests.
  Exec("ALTER TABLE kivproduction.tblHybridization RENAME TO tblHybridizationAside");
  EXPECT_EQ(relvo->UpdateOrderByKivId(3531, "01"), au::S_FALSE);
  Exec("ALTER TABLE kivproduction.tblHybridizationAside RENAME TO tblHybridization");
  relvo->get_Message(&message);
  EXPECT_EQ(message.rfind("Error executing SQL SELECT. ", 0), 0u) << message;
  // The statement spells the name with capitals, while PostgreSQL folds unquoted names to lower
  // case. Finding the lower-case form therefore shows that the driver's text is in the message,
  // not just the statement.
  EXPECT_NE(message.find("tblhybridization"), std::string::npos) << message;
  const std::string statement = "\nSELECT P.Barcode, H.OrderHybId FROM ";
  const std::size_t at = message.find(statement);
  ASSERT_NE(at, std::string::npos) << message;
  // The message has to end with the end of the statement, so the text was neither cut nor followed
  // by anything.
  EXPECT_EQ(message.substr(message.size() - std::string("H.KivID = 3531 AND H.CustomerID = '01'").size()),
            "H.KivID = 3531 AND H.CustomerID = '01'");
  // Still state 4 from the earlier call: the state 6 put before the refused query was not written.
  EXPECT_EQ(Query("SELECT KIVBarcode, State FROM kivrelvo.tblOrderHyb WHERE NumericID = 3513"), "K3531|4");
  // The production connection still serves the next call.
  EXPECT_EQ(relvo->UpdateOrderByKivId(3531, "01"), au::S_OK);
  EXPECT_EQ(Query("SELECT KIVBarcode, State FROM kivrelvo.tblOrderHyb WHERE NumericID = 3513"), "K3531|6");
}

// A refused write of the order rolls back the line written before it; a
// changed order-service connection text does not replace the connection
// already open.
TEST_F(StatusObjects, ARefusedOrderWriteRollsBackAndTheFirstConnectionStays) {
  OrderFixture();
  // The trigger refuses updates of the order only. The line's update before it succeeds, which is
  // just the point where a rollback is needed.
  Exec(
      "CREATE OR REPLACE FUNCTION kivrelvo.refuse_transaction() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
      "EXCEPTION 'transaction refused'; END $$;"
      "CREATE TRIGGER refuse_transaction BEFORE UPDATE ON kivrelvo.tblTransaction FOR EACH ROW EXECUTE FUNCTION "
      "kivrelvo.refuse_transaction()");
  ComPtr<IRelvo> relvo = Create<IRelvo>(kRelvoProgId);
  ASSERT_TRUE(relvo);
  relvo->put_RelvoConnection(t::ConnectString());
  relvo->put_KivBarcode("K3512");
  relvo->put_State(2);
  relvo->put_BillCode(2);
  EXPECT_EQ(relvo->UpdateOrder(3512), au::S_FALSE);
  std::string message;
  relvo->get_Message(&message);
  EXPECT_EQ(message.rfind("Error executing SQL UPDATE. ", 0), 0u) << message;
  EXPECT_NE(message.find("transaction refused"), std::string::npos) << message;
  EXPECT_EQ(Query("SELECT coalesce(KIVBarcode, '-') || '|' || State FROM kivrelvo.tblOrderHyb WHERE NumericID = 3512"),
            "-|7");
  EXPECT_EQ(Query("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 3501"), "9");
  // SetUp deletes rows but drops no triggers, so this one would also refuse the order updates of
  // later tests.
  Exec("DROP TRIGGER refuse_transaction ON kivrelvo.tblTransaction");

  ASSERT_EQ(relvo->UpdateOrder(3512), au::S_OK);
  // A source that can't be opened: the next update can succeed only over the connection that is
  // already open.
  relvo->put_RelvoConnection("DSN=no-such-source");
  relvo->put_State(1);
  EXPECT_EQ(relvo->UpdateOrder(3512), au::S_OK);
  EXPECT_EQ(Query("SELECT KIVBarcode || '|' || State FROM kivrelvo.tblOrderHyb WHERE NumericID = 3512"), "K3512|1");
  EXPECT_EQ(Query("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 3501"), "1");
}

// An observer is a plain function pointer and can't carry a captured list, so the texts are kept
// in a static one.
std::vector<std::string>& Statements() {
  static std::vector<std::string> seen;
  return seen;
}

// Every date a call writes is the server's current date in its own dialect:
// "SYSDATE" under Oracle, "GetDate()" otherwise. The statements are read as
// the connection runs them; PostgreSQL knows GetDate() only, so the Oracle
// texts are refused there, which ends the call, but not before the dated
// statement was sent.
TEST_F(StatusObjects, TheCurrentDateIsSysdateUnderOracleAndGetDateOtherwise) {
  // Takes the observer away and resets the Oracle flag when the test is left, also when an ASSERT
  // leaves it early; both are global and would otherwise affect the tests that follow.
  struct Observe {
    Observe() {
      ObserveStatements([](const std::string& sql) { Statements().push_back(sql); });
    }
    ~Observe() {
      ObserveStatements(nullptr);
      shared::gbOracle = 0;
    }
  } observe;
  struct Case {
    const char* method;
    const char* column;
  };
  // Pairs each method with the start of the assignment that carries its date, so that the function
  // name can be compared right behind it.
  const Case cases[] = {{"SetBillingValues", "BilledOn = "},
                        {"SetInvoiceValues", "InvoicedOn = "},
                        {"SetKivQualityValues", "GradedOn = "},
                        {"SetBatchQualityValues", "Complete = "}};
  // Both dialects run in one test, on objects made after the flag is set. No rows are inserted for
  // this: what counts is the text sent, not what it changes.
  for (int oracle : {0, 1}) {
    shared::gbOracle = oracle;
    const std::string now = oracle ? "SYSDATE" : "GetDate()";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + (oracle ? " under Oracle" : ""));
      ComPtr<IKivStatus> status = Create<IKivStatus>(kKivStatusProgId);
      ASSERT_TRUE(status);
      status->put_Connection(t::ConnectString());
      status->put_Database("Cust01");
      status->put_CustomerId("01");
      status->put_Employee(7);
      // Every object gets the values of all four methods, so that none is refused for a missing
      // one before it sends its dated statement.
      status->put_KivId(3401);
      status->put_BillCode(4);
      status->put_Transfer(35);
      status->put_ExportCode(2);
      status->put_KivReviewId(5);
      EXPECT_EQ(au::PutProperty(status.Get(), "BatchID", Variant(std::int32_t{340})), au::S_OK);
      EXPECT_EQ(au::PutProperty(status.Get(), "BatchReviewId", Variant(kApprovingReview)), au::S_OK);
      EXPECT_EQ(au::PutProperty(status.Get(), "BatchBarcode", Variant("BAT340")), au::S_OK);
      // Emptied just before the call, so only statements of this method are searched.
      Statements().clear();
      const std::int32_t result = Call(status.Get(), c.method);
      std::string dated;
      for (const std::string& sql : Statements())
        if (sql.find(c.column) != std::string::npos) dated = sql;
      // Without this check a method that sent no dated statement would fail below with an empty
      // text and no hint; the object's message says why it stopped.
      ASSERT_FALSE(dated.empty()) << MessageOf(status.Get());
      EXPECT_NE(dated.find(c.column + now), std::string::npos) << dated;
      // The other dialect's function must not appear anywhere in the statement, not even beside
      // the right one.
      EXPECT_EQ(dated.find(oracle ? "GetDate()" : "SYSDATE"), std::string::npos) << dated;
      // The server takes its own dialect.
      if (!oracle) {
        EXPECT_EQ(result, 0) << MessageOf(status.Get());
      }
    }
  }
}

}  // namespace
}  // namespace marrowen
