#pragma once
// The label printer as the system's windows meet it: the real label object,
// its library loaded by name and registered as the set-up registers it, and
// a printer at the other end of a pseudo-terminal on its COM port. What the
// printer received is read back as the labels it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Exports.h"
#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/LabelDecoder.h"

namespace labelwright::testing {

// Loads "Labelwright" by name and calls its DllRegisterServer (or, with
// unregister, its DllUnregisterServer); true when the call succeeded.
inline bool RegisterLabelLibrary(bool unregister = false) {
  platform::HMODULE module = platform::LoadLibrary("Labelwright");
  if (!module) return false;
  auto* call =
      platform::GetProcAddressAs<std::int32_t()>(module, unregister ? "DllUnregisterServer" : "DllRegisterServer");
  return call && call() == 0;
}

// What a print run sent, without the status requests of the printer
// detection that the windows run before it.
inline std::string WithoutStatusRequests(std::string sent) {
  for (const std::string request : {kUnimarkStatusRequest, kIntermecStatusRequest})
    for (std::size_t at; (at = sent.find(request)) != std::string::npos;) sent.erase(at, request.size());
  return sent;
}

// One label as a caller queued it: the barcode, the note under it and the
// side note, read from the printed fields.
struct LabelTexts {
  std::string barcode;
  std::string note;
  std::string side;
  bool operator==(const LabelTexts&) const = default;
};

inline void PrintTo(const LabelTexts& l, std::ostream* os) {
  *os << "{'" << l.barcode << "', '" << l.note << "', '" << l.side << "'}";
}

// The labels of one row a Unimark 570 printed, in order across: each
// barcode with the note under it (row 0 in its column) and the turned side
// note beside it.
inline std::vector<LabelTexts> UnimarkRowTexts(const PrintedLabel& row) {
  std::vector<LabelTexts> labels;
  for (const LabelField& barcode : row.fields) {
    if (barcode.kind != 'B') continue;
    LabelTexts texts{barcode.data, "", ""};
    for (const LabelField& f : row.fields) {
      if (f.kind != 'T') continue;
      if (f.rotation == 1 && f.y == 0 && f.x == barcode.x) texts.note = f.data;
      // The side note stands 59 columns right of its barcode's column.
      if (f.rotation == 2 && f.x == barcode.x + 59) texts.side = f.data;
    }
    labels.push_back(texts);
  }
  return labels;
}

// The labels a Unimark 570 printed, row by row. Labels formatted and never
// printed are not counted; a stream the decoder cannot read fails the
// calling test.
inline std::vector<LabelTexts> PrintedUnimarkLabels(const std::string& sent) {
  const DecodedStream decoded = DecodeUnimark(WithoutStatusRequests(sent));
  EXPECT_EQ(decoded.errors, std::vector<std::string>{});
  std::vector<LabelTexts> labels;
  for (const PrintedLabel& row : decoded.labels) {
    if (!row.printed || row.blank) continue;
    for (const LabelTexts& texts : UnimarkRowTexts(row)) labels.push_back(texts);
  }
  return labels;
}

// The labels an Intermec 3240 on "Test tube" stock printed, two across a
// row: barcode field 3 with its texts in fields 2 (bottom) and 1 (side),
// barcode field 7 with fields 6 and 5. A place left empty is no label.
inline std::vector<LabelTexts> PrintedIntermecTubeLabels(const std::string& sent) {
  const DecodedStream decoded = DecodeIntermec(WithoutStatusRequests(sent));
  EXPECT_EQ(decoded.errors, std::vector<std::string>{});
  std::vector<LabelTexts> labels;
  for (const PrintedLabel& label : decoded.labels) {
    if (label.blank) continue;
    auto field = [&label](int number) {
      for (const LabelField& f : label.fields)
        if (f.number == number) return f.data;
      ADD_FAILURE() << "no field " << number << " on the label";
      return std::string();
    };
    for (int first : {0, 4}) {
      const std::string barcode = field(first + 3);
      if (!barcode.empty()) labels.push_back({barcode, field(first + 2), field(first + 1)});
    }
  }
  return labels;
}

}  // namespace labelwright::testing
