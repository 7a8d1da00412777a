// The stamp class and the choices of the two stamp dialogs.

#include <gtest/gtest.h>

#include "common/Ledgerin.h"
#include "testing/Testing.h"

using namespace ledgerin;

namespace {

// Answers every stamp dialog with one choice and remembers what it showed.
class Presenter {
 public:
  // The installed function holds a pointer to this object, so the object must stay where it is
  // until the destructor has replaced the function.
  explicit Presenter(StampDialog::Choice answer)
      : saved_(SetStampDialogPresenter([this, answer](const StampDialog& d) {
          shown.push_back(d);
          return answer;
        })) {}
  // Putting the earlier presenter back lets the blocks below use one after another, and lets the
  // last check run with none of them installed.
  ~Presenter() { SetStampDialogPresenter(saved_); }
  std::vector<StampDialog> shown;

 private:
  StampDialogPresenter saved_;
};

}  // namespace

// Here createdBy is 5 on one side only and the month differs in case, yet the stamps are equal; a
// last digit of 124 against 123 makes them differ.
TEST(Stamps, CompareOnlyTheUpdatedTimeWithoutRegardToCase) {
  CTimestamp a, b;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(a == b);
  a.updatedTime = "07 MAR 2001 14:05:00:123";
  b.updatedTime = "07 Mar 2001 14:05:00:123";
  b.createdBy = 5;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.GetTimeStamp(), "07 MAR 2001 14:05:00:123");
  b.updatedTime = "07 Mar 2001 14:05:00:124";
  EXPECT_TRUE(a != b);
  CTimestamp c = a;
  EXPECT_FALSE(c.IsEmpty());
  EXPECT_TRUE(c == a);
}

// The result is 1 to go on and -205 to refresh. Codes 1 and -202 go on without a question, while
// -204 and -203 show the dialog.
TEST(Stamps, ConfirmDataLockAsksOnlyForObjectsHeldForRelease) {
  Presenter p(StampDialog::Overwrite);
  EXPECT_EQ(ConfirmDataLock("Cust01", "tblPlateStats", "5", 1, 1), 1);
  EXPECT_EQ(ConfirmDataLock("Cust01", "tblPlateStats", "5", -202, 1), 1);
  EXPECT_TRUE(p.shown.empty());

  EXPECT_EQ(ConfirmDataLock("Cust01", "tblPlateStats", "5", -204, 1), 1);
  // This must stop the test on failure, because the lines below index into the vector.
  ASSERT_EQ(p.shown.size(), 1u);
  EXPECT_EQ(p.shown[0].caption, "Data Security Options...");
  EXPECT_EQ(p.shown[0].message,
            "The object that you wish to modify is a candidate for release.\nPlease select an option below:");
  EXPECT_TRUE(p.shown[0].overwriteOffered);
  EXPECT_FALSE(p.shown[0].moreInformationOffered);

  // Without the flag, or for an object being released, only Refresh counts.
  EXPECT_EQ(ConfirmDataLock("Cust01", "tblPlateStats", "5", -204, 0), -205);
  // The presenter still answers Overwrite, but the dialog did not offer it, so the answer counts
  // as Refresh.
  EXPECT_EQ(ConfirmDataLock("Cust01", "tblPlateStats", "5", -203, 1), -205);
  EXPECT_FALSE(p.shown.back().overwriteOffered);
  EXPECT_EQ(p.shown.back().message,
            "The object that you wish to modify is being processed for release.\nYou must select the Refresh Option "
            "below:");
}

TEST(Stamps, ConfirmDataLockRefreshAndEscape) {
  {
    Presenter p(StampDialog::Refresh);
    // Refresh wins although the flag allows overwriting.
    EXPECT_EQ(ConfirmDataLock("d", "t", "1", -204, 1), -205);
  }
  {
    Presenter p(StampDialog::Closed);  // Escape acts as Overwrite where it is offered
    EXPECT_EQ(ConfirmDataLock("d", "t", "1", -204, 1), 1);
    EXPECT_EQ(ConfirmDataLock("d", "t", "1", -203, 1), -205);
  }
}

TEST(Stamps, TimestampOptionsRefreshOrOverwrite) {
  {
    Presenter p(StampDialog::Overwrite);
    // The numbers differ from ConfirmDataLock: here 0 means overwrite and 1 means refresh. With a
    // last argument of 0 overwriting is not offered, so the same Overwrite answer gives 1.
    EXPECT_EQ(TimestampOptions("Cust01", "tblPlateStats", "5", 1), 0);
    EXPECT_EQ(TimestampOptions("Cust01", "tblPlateStats", "5", 0), 1);
    // The dialog is shown in both calls, also when Refresh is the only choice left.
    ASSERT_EQ(p.shown.size(), 2u);
    EXPECT_EQ(p.shown[0].caption, "Refresh Options...");
    EXPECT_EQ(p.shown[0].message, "Changes were made to this object in the database.  Please select an option below:");
    EXPECT_EQ(p.shown[0].refreshText,
              "Cancel your changes and refresh the object with the latest information in the database.");
    EXPECT_EQ(p.shown[0].overwriteText, "Apply your changes and overwrite the latest information in the database.");
    EXPECT_EQ(p.shown[0].moreInformationText, "Check when and by whom the changes were made.");
    EXPECT_EQ(p.shown[0].helpTopic, 44);
    EXPECT_TRUE(p.shown[0].moreInformationOffered);
    EXPECT_FALSE(p.shown[1].overwriteOffered);
  }
  {
    // Refresh gives 1 even where overwriting is offered.
    Presenter p(StampDialog::Refresh);
    EXPECT_EQ(TimestampOptions("Cust01", "tblPlateStats", "5", 1), 1);
  }
  // Without a windowed layer the default choice is Refresh.
  EXPECT_EQ(TimestampOptions("Cust01", "tblPlateStats", "5", 1), 1);
}
