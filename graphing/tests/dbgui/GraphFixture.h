#pragma once
// The graph window on seeded slides, in host frames of an MDI area, under
// the offscreen platform. Slides 7501 on, plate 7500, genes 750001 on.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "graphing/Plotwell.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Library.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace graphtest {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;

inline constexpr int kUser = 7;
inline constexpr long kGeneBase = 750000;

std::string Sql(const std::string& sql);
long Number(const std::string& sql);

// A slide of n elements on plate 7500 (well l holds gene 750000 + l):
// P1Signal 1000 + l, P2Signal 2000 + 2 l, P2CalibSignal 3000 + l,
// DiffExpr 10 (l % 21 - 10), CalibDiffExpr 10 (l % 201 - 100), coverage 137,
// S/B 25 and 37.
void SeedSlide(int slide, int elements, const std::string& barcode);
// A slide group of slides with the times (unit text for each), element l
// of each slide holding gene l.
void SeedSeries(int group, const std::vector<int>& slides, const std::vector<int>& times, const std::string& unit,
                int elements);
// Writes a .par file of 10 x 10 elements for the barcode under the data root.
void WriteParFile(const fs::path& file);

// The element display's window once the graph has opened it (slot 16),
// read through its own accessors; null (and a failure) when none comes up.
image::CElementDisplayDlg* ShownElementDisplay();
// The text of a cell of a screen row of the element display.
std::string ElementCell(image::CElementDisplayDlg& display, int row, int cell);
// The cell of a row that names the slide barcode and the element location.
inline constexpr int kSlideLocationCell = 5;

// The desktop's opener of web pages, in place of the browser: a script that
// writes the address it was given into a file of its own.
class WebPageOpener {
 public:
  WebPageOpener();
  ~WebPageOpener();
  // The address opened, once the opener has written it; empty when none came.
  std::string Opened() const;
  // Whether the opener has been started at all.
  bool Started() const;

 private:
  fs::path seen_;
};

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Prepares the query of a slide condition and shows the graph; the
  // element-display option is the slide group of a series, as the series
  // dialog hands it.
  plotwell::CGraphDlg* Show(const std::string& condition, long mode = 1, long mask = 0x1, long displayOption = 0);
  plotwell::CGraphDlg* Window() const;
  void WaitForClose();

  fs::path root_;
  std::unique_ptr<QMainWindow> main_;
  std::unique_ptr<platform::ui::HostFrames> host_;
};

}  // namespace graphtest
