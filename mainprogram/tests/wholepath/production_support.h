#pragma once
// What the production and hybridization steps share: database checks, the
// choices a user makes in the windows' data combos, the laboratory's own
// files (plate import, design plates, gene layout, plate set list) and the
// arrayer program, which is outside the system and answers an order file
// with a position file.

#include <gtest/gtest.h>

#include <zip.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace wholepath::production {

namespace fs = std::filesystem;

using sample_setup::Sql;

// The items of a comma-separated list (as string_agg gives them).
inline std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

inline std::string ReadFile(const fs::path& path) {
  return sample_setup::ReadText(path);
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Clears a box and types into it, as a user does.
inline void Retype(platform::ui::Dialog& d, int id, const std::string& text) {
  arrabel::testing::ClearByKeys(d, id);
  arrabel::testing::TypeInto(d, id, text);
}

// The user double-clicks a grid's cell and types the value into its editor;
// Enter commits it once the events queued by the key ran.
inline void TypeIntoCell(platform::ui::CSSDataWidget& grid, int row, int column, const std::string& text) {
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(grid, row, column)) << "row " << row << " column " << column;
  QWidget* editor = arrabel::testing::CellEditor(grid);
  ASSERT_NE(editor, nullptr) << "no editor in row " << row << " column " << column;
  arrabel::testing::ClearByKeys(*editor);
  arrabel::testing::TypeInto(*editor, text + "\n");
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return grid.CellText(row, column) == text; }))
      << "row " << row << " column " << column << ": " << grid.CellText(row, column);
}

// The user brings the frame of a window forward by a click on its title bar
// (a window of a later step lies over it).
inline void BringForward(QWidget& window) {
  QWidget* p = &window;
  while (p && !qobject_cast<QMdiSubWindow*>(p)) p = p->parentWidget();
  auto* frame = qobject_cast<QMdiSubWindow*>(p);
  ASSERT_NE(frame, nullptr) << "no frame holds the window";
  const int title = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
  ASSERT_TRUE(arrabel::testing::ClickAt(*frame, QPoint(frame->width() / 2, title / 2)));
}

// The user picks a drop-down list's entry: a click into the list, which
// opens it, Escape, then the keys Home and Down to it, so the list's own
// key handling runs.
inline void PickByKeys(platform::ui::Dialog& d, int id, int index) {
  auto* list = d.ItemAs<QComboBox>(id);
  ASSERT_NE(list, nullptr) << "no list " << id;
  ASSERT_TRUE(arrabel::testing::ClickInto(*list));
  if (list->view()->isVisible()) arrabel::testing::PressKey(*QApplication::focusWidget(), Qt::Key_Escape);
  arrabel::testing::PressKey(*list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) arrabel::testing::PressKey(*list, Qt::Key_Down);
  EXPECT_EQ(d.GetCurSel(id), index) << "list " << id;
}

// The user clicks the row of a data combo whose column shows text; false
// (after a failure naming what was there) when no row does.
inline bool ChooseRow(platform::ui::Dialog& d, int id, const std::string& text, int column) {
  auto* combo = d.ItemAs<hostrel::CSSDBCombo>(id);
  if (!combo) {
    ADD_FAILURE() << "no data combo " << id;
    return false;
  }
  arrabel::testing::PumpUntil([&] {
    for (long r = 0; r < combo->GetRows(); ++r)
      if (combo->CellText(r, column) == text) return true;
    return false;
  });
  std::string shown;
  for (long r = 0; r < combo->GetRows(); ++r) {
    if (combo->CellText(r, column) != text) {
      shown += combo->CellText(r, column) + ";";
      continue;
    }
    // The cell the user sees: the display column when the searched one is hidden.
    const int shown = combo->Table()->isColumnHidden(column) ? hostrel::ComboDisplayColumn(*combo) : column;
    if (arrabel::testing::PickComboRow(*combo, static_cast<int>(r), shown)) return true;
    ADD_FAILURE() << "row " << r << " of combo " << id << " could not be clicked";
    return false;
  }
  ADD_FAILURE() << text << " is not in combo " << id << " (" << shown << ")";
  return false;
}

// Runs act on the next modal dialog of class D, once it is up: the dialogs
// of a wizard follow one another, so the next one is known by its class.
// Fails the test when none comes up within a few seconds.
template <class D>
void OnNextModalOf(std::function<void(D&)> act) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act = std::move(act), tries, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (auto* d = dynamic_cast<D*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      act(*d);
      return;
    }
    if (++*tries > 500) {
      ADD_FAILURE() << "no modal dialog of the awaited kind came up";
      return;
    }
    if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// The plate import file of the laboratory: each well of the plates gets one
// of the clones, by barcode, row letter, column, clone id and clone source.
struct Clone {
  std::string cloneId, source;
};
inline std::string PlateImportFile(const std::vector<std::string>& plates, const std::vector<Clone>& clones,
                                   int (*cloneOfWell)(int plate, int well)) {
  std::string text = "Barcode\tRow\tColumn\tClone\tSource\r\n";
  for (std::size_t p = 0; p < plates.size(); ++p)
    for (int well = 1; well <= 96; ++well) {
      const Clone& c = clones[static_cast<std::size_t>(cloneOfWell(static_cast<int>(p), well))];
      text += plates[p] + "\t" + std::string(1, static_cast<char>('A' + (well - 1) / 12)) + "\t" +
              std::to_string((well - 1) % 12 + 1) + "\t" + c.cloneId + "\t" + c.source + "\r\n";
    }
  return text;
}

// The design plate file: one line per design plate, by lot number.
inline std::string DesignPlateFile(const std::vector<std::string>& lots, const std::string& lotSource) {
  std::string text = "PlateIndex\tLotNo\tLotSource\tClass\tNumWells\tNumClones\r\n";
  for (std::size_t i = 0; i < lots.size(); ++i)
    text += std::to_string(i + 1) + "\t" + lots[i] + "\t" + lotSource + "\t0\t96\t96\r\n";
  return text;
}

// The gene layout file: the clone of each well of each design plate.
inline std::string GeneLayoutFile(const std::vector<std::string>& lots, const std::string& lotSource,
                                  const std::vector<Clone>& clones, int (*cloneOfWell)(int plate, int well)) {
  std::string text = "PlateReferenceID\tPlateSource\tPlateRow\tPlateCol\tCloneID\tCloneSource\tClass\r\n";
  for (std::size_t p = 0; p < lots.size(); ++p)
    for (int well = 1; well <= 96; ++well) {
      const Clone& c = clones[static_cast<std::size_t>(cloneOfWell(static_cast<int>(p), well))];
      text += lots[p] + "\t" + lotSource + "\t" + std::string(1, static_cast<char>('A' + (well - 1) / 12)) + "\t" +
              std::to_string((well - 1) % 12 + 1) + "\t" + c.cloneId + "\t" + c.source + "\t0\r\n";
    }
  return text;
}

// The plate set list of the plate set form's manual load: position,
// plate barcode and quality.
inline std::string PlateSetFile(const std::vector<std::string>& plates, const std::string& quality) {
  std::string text = "PlateIndex\tPlateBarcode\tQuality\r\n";
  for (std::size_t i = 0; i < plates.size(); ++i)
    text += std::to_string(i + 1) + "\t" + plates[i] + "\t" + quality + "\r\n";
  return text;
}

// The "key=value" lines of an order file's "[Parameters]" section, and its
// plates (the lines after the "#" line: index and plate barcode).
struct ArrayerOrder {
  std::map<std::string, std::string> parameters;
  std::vector<std::string> plates;
};
inline ArrayerOrder ReadArrayerOrder(const fs::path& orderFile) {
  ArrayerOrder order;
  std::istringstream in(ReadFile(orderFile));
  bool inParameters = false, inPlates = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inPlates) {
      std::istringstream fields(line);
      std::string index, plate;
      if (fields >> index >> plate) order.plates.push_back(plate);
      continue;
    }
    if (line == "#") {
      inPlates = true;
    } else if (line == "[Parameters]") {
      inParameters = true;
    } else if (inParameters && line.empty()) {
      inParameters = false;
    } else if (inParameters) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) order.parameters[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return order;
}

// What the arrayer program writes once it has printed an order: the
// position file, one element line per well of each plate in print order
// (pixel, plate index, plate barcode, well, row letter, column).
inline std::string PositionFile(const std::string& name, const ArrayerOrder& order) {
  auto value = [&](const char* key) {
    const auto it = order.parameters.find(key);
    return it == order.parameters.end() ? std::string() : it->second;
  };
  std::string text = "File: " + name + "\r\n\r\n[Parameters]\r\n";
  const std::pair<const char*, const char*> keys[] = {{"NumberOfTips", "NumberOfTips"},
                                                      {"NumKIVs", "NumKivs"},
                                                      {"ColsofArrays", "ColsofArrays"},
                                                      {"RowsofArrays", "RowsofArrays"},
                                                      {"ColsPerSubarray", "ColsPerSubarray"},
                                                      {"RowsPerSubarray", "RowsPerSubarray"},
                                                      {"ColPrintSpacingMicrons", "ColPrintSpacingMicrons"},
                                                      {"RowPrintSpacingMicrons", "RowPrintSpacingMicrons"},
                                                      {"NumPrintsPerWell", "NumPrintsPerWell"}};
  for (const auto& [written, read] : keys) text += std::string(written) + "=" + value(read) + "\r\n";
  text +=
      "Version=2.5\r\n\r\nPixel\tPlate Index\tPlate ID\tSample\tPlate Row\tPlate Col\r\n"
      "-----\t-----------\t--------\t------\t---------\t--------- #\r\n";
  int pixel = 0;
  for (std::size_t p = 0; p < order.plates.size(); ++p)
    for (int well = 1; well <= 96; ++well) {
      char line[128];
      std::snprintf(line, sizeof line, "%5d %5zu %14s %7d %11c %14d\r\n", ++pixel, p + 1, order.plates[p].c_str(), well,
                    'A' + (well - 1) / 12, (well - 1) % 12 + 1);
      text += line;
    }
  return text;
}

// The texts of every part of a workbook (a zip archive), joined; empty when
// it cannot be opened.
inline std::string WorkbookText(const fs::path& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip) return {};
  std::string text;
  const zip_int64_t entries = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_file_t* part = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!part) continue;
    char buffer[8192];
    for (zip_int64_t n; (n = zip_fread(part, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    zip_fclose(part);
  }
  zip_close(zip);
  return text;
}

}  // namespace wholepath::production
