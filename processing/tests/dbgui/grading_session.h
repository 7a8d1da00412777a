#pragma once
// The session of the grading, approval and validation tests: the harness's
// data source as customer "01" with the database "Cust01", user 7, and a
// batch of slides laid into the tables the dialogs read.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace platform::ui {
class CSSDataWidget;
}

namespace gradingtest {

inline constexpr int kUserId = 7;
inline constexpr int kBatchId = 5;

// Configures the session once; the user holds "Image Analysis", which the
// processing editors ask for.
void ConfigureSession();
// Grants or takes back the user's "Image Analysis".
void GrantImageAnalysis(bool granted);
// psql on the test database; fails the test on an error.
std::string Sql(const std::string& sql);

// A slide of the fixture batch: its id, production state and, when graded,
// its grading row's values (-1: no grading row).
struct Slide {
  int id;
  int state = 5;
  int visualGrade = -1;
  int approvedGrade = 0;
  int dropouts = 0;
  int merges = 0;
};
// Empties the tables and lays the batch's slides in (their grading rows only
// for slides with a visual grade other than -1), with the slide qualities
// 0 "For Review", 1 "Customer", 2 "Research", 3 "Failed".
void LayBatch(const std::vector<Slide>& slides);

// Runs body on the modal dialog once it is up; fails when none comes up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body);
// Selects rows of a grid as the user's Ctrl-clicks would (in order).
void SelectGridRows(platform::ui::Dialog& dialog, int gridId, const std::vector<int>& rows);
// The user double-clicks a grid's cell and enters the value: picked from the
// cell's list where it offers one, else typed over its text; Enter commits it.
void EnterCell(platform::ui::CSSDataWidget& grid, long row, int column, const std::string& text);

class GradingTest : public ::testing::Test {
 protected:
  void SetUp() override { ConfigureSession(); }
};

}  // namespace gradingtest
