/*
 * Collects the control elements of a slide in a map by element location. The design query supplies
 * the first records, the batch query supplies the plates that have a class, and the elements are
 * then marked from those plates or from one given plate. The order matters, because marking
 * changes only the plate class of a record that is already there and keeps its well class. The
 * list-file reader fills the same kind of plate map without a database.
 */
#include "imageanalysis/duroviv/ControlPlates.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "common/Shared.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/StatDb.h"

namespace duroviv {

namespace {

// Applied to barcode, name and type name in PlateOf, so plates from the file and from the database
// are cut alike.
constexpr std::size_t kPlateText = 63;

// A text of nothing but white space becomes empty.
std::string TrimRight(const std::string& s) {
  const auto b = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(0, b + 1);
}

int ToInt(const std::string& v) {
  return v.empty() ? 0 : std::atoi(v.c_str());
}

// The fields of one list-file line: three integers apart by white space,
// then three texts apart by tabs; the count of fields read.
int ScanPlateLine(const std::string& line, int numbers[3], std::string texts[3]) {
  const char* p = line.c_str();
  int fields = 0;
  for (; fields < 3; ++fields) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // No digits, or a value beyond 32 bits, ends the scan with the count so far. The explicit
    // limits are needed where long is wider than int and strtol reports no overflow.
    if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return fields;
    numbers[fields] = static_cast<int>(v);
    p = end;
  }
  // Blanks and tabs before a text are skipped, so a text cannot be empty: in "7 120 2", two tabs,
  // "Name", tab, "Type", Name becomes the first text and the count ends at 5. The third text also
  // stops at a CR, which getline leaves in place in binary mode.
  for (int k = 0; k < 3; ++k, ++fields) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != '\t' && !(k == 2 && (*p == '\n' || *p == '\r'))) ++p;
    if (p == start) return fields;
    texts[k].assign(start, p);
  }
  return fields;
}

BatchPlate PlateOf(int numericId, int plateClass, const std::string& barcode, const std::string& name,
                   const std::string& typeName, int index) {
  BatchPlate p;
  p.plateIndex = index, p.numericId = numericId, p.plateClass = plateClass;
  p.barcode = barcode.substr(0, kPlateText), p.name = name.substr(0, kPlateText);
  p.typeName = typeName.substr(0, kPlateText);
  return p;
}

bool OpenOwn(StatConnection& c, const ControlSource& s) {
  return OpenStatisticsDatabase(c, s.dataSource, s.databaseName) && c.db.IsOpen();
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// A new record gets well class 0. A present one, such as a design control from GetControls,
// changes its plate class and nothing else.
void Mark(ControlMap& controls, const ElementMeasurement& e, int plateClass) {
  auto [it, inserted] = controls.try_emplace(e.position, ControlRecord{e.position, e.plateIndex, plateClass, 0});
  if (!inserted) it->second.PlateClass = plateClass;
}

}  // namespace

// The reference can be written to, which changes what LookupBatchPlate recognises. The name is
// searched for in an upper-case text, so it must be in capitals itself.
std::string& ControlPlateName() {
  static std::string name = "CONTROL PLATE V2.2";
  return name;
}

int ReadControlPlatesFile(const std::string& path, BatchPlateMap& plates) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  // Emptied only once the file is open, so a missing file leaves the old map.
  plates.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;  // white space between numbers
    int numbers[3] = {};
    std::string texts[3];
    const int fields = ScanPlateLine(line, numbers, texts);
    // A line not starting with a usable number ends the list as a success; lines after it are not
    // read.
    if (fields == 0) return 0;
    if (fields < 6) return 2;
    // The first line with a given plate index wins; later ones are ignored.
    plates.try_emplace(numbers[0], PlateOf(numbers[1], numbers[2], texts[0], texts[1], texts[2], numbers[0]));
  }
  return 0;
}

int GetControls(const ControlSource& source, ControlMap& controls) {
  StatConnection c;
  if (!OpenOwn(c, source)) return 0;
  // Declared after the connection it points to, and so destroyed before it.
  shared::CRecordset rs(&c.db);
  // Leads from the slide through its batch and batch type to the design, whose elements are kept
  // if their well or their plate has a class.
  const std::string sql = shared::FormatSQL(
      "SELECT e.Location, w.Class, dp.Class, e.PlateIndex FROM &1.tblKiv g INNER JOIN &1.tblBatch b ON "
      "b.NumericID = g.BatchID INNER JOIN &1.tblBatchType bt ON bt.NumericID = b.BatchTypeID INNER JOIN "
      "&1.tblKivDesign d ON d.NumericID = bt.DesignID INNER JOIN &1.tblKivDesignElements e ON e.DesignID = "
      "d.NumericID INNER JOIN &1.tblKivDesignPlate dp ON dp.NumericID = e.GDPlateID INNER JOIN &1.tblKivDesignWell "
      "w ON w.GDPlateID = e.GDPlateID AND w.GDWellID = e.GDWellID WHERE g.NumericID = " +
          std::to_string(source.kivId) + " AND (w.Class <> 0 OR dp.Class <> 0) ORDER BY e.Location",
      source.databaseName);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    // A query the server refused carries the driver's reason, as the
    // database exceptions of the other look-ups do.
    const std::string why = rs.LastException().m_strError;
    if (why.empty())
      ShowMessage("Unable to retrieve Controls");
    else
      ShowMessage("GetControls(): %s", why.c_str());
    return 0;
  }
  while (!rs.IsEOF()) {
    std::string v[4];
    for (short i = 0; i < 4; ++i) rs.GetFieldValue(i, v[i]);
    // The query returns location, well class, plate class, plate index, while the record holds
    // location, plate index, plate class, well class; hence the order 0, 3, 2, 1.
    const ControlRecord r{ToInt(v[0]), ToInt(v[3]), ToInt(v[2]), ToInt(v[1])};
    if (r.PlateClass != 0 || r.WellClass != 0) controls.try_emplace(r.Location, r);
    // A failed move that has not reached the end is an error, not the last row. The records added
    // so far stay in the map.
    if (!rs.MoveNext() && !rs.IsEOF()) {
      ShowMessage("GetControls(): %s", rs.LastException().m_strError.c_str());
      return 0;
    }
  }
  return 1;
}

int GetControlPlatesInBatch(const ControlSource& source, BatchPlateMap& plates) {
  StatConnection c;
  if (!OpenOwn(c, source)) return 0;
  shared::CRecordset rs(&c.db);
  // The left join keeps plates without a plate type. The barcode is text and goes in quoted,
  // unlike the numeric slide id in GetControls.
  const std::string sql = shared::FormatSQL(
      "SELECT bd.plateindex, p.numericid, p.barcode, p.name, p.class, pt.name FROM &1.tblbatch b INNER JOIN "
      "&1.tblbatchdtls bd ON bd.batchid = b.numericid INNER JOIN &1.tblplate p ON bd.plateid = p.numericid LEFT "
      "JOIN &1.tblplatetype pt ON pt.numericid = p.platetypeid WHERE b.barcode = " +
          shared::TickDelimString(source.batchBarcode) + " AND p.class <> 0 ORDER BY bd.plateindex",
      source.databaseName);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    if (const std::string why = rs.LastException().m_strError; !why.empty())
      ShowMessage("GetPlatesInBatch() : %s", why.c_str());
    return 0;
  }
  while (!rs.IsEOF()) {
    std::string v[6];
    for (short i = 0; i < 6; ++i) rs.GetFieldValue(i, v[i]);
    const int index = ToInt(v[0]);
    // The class is the fifth column and the type name the sixth, so v[4] comes before v[2] here.
    plates.try_emplace(index,
                       PlateOf(ToInt(v[1]), ToInt(v[4]), TrimRight(v[2]), TrimRight(v[3]), TrimRight(v[5]), index));
    if (!rs.MoveNext() && !rs.IsEOF()) {
      ShowMessage("GetPlatesInBatch() : %s", rs.LastException().m_strError.c_str());
      return 0;
    }
  }
  return 1;
}

std::pair<int, bool> LookupBatchPlate(const BatchPlateMap& plates, int plateIndex) {
  const auto it = plates.find(plateIndex);
  if (it == plates.end()) return {0, false};
  const std::string type = Upper(it->second.typeName);
  // A match anywhere in the type name counts, in any letter case: "Control Plate V2.0 b" qualifies
  // through the fixed second text.
  const bool version2 =
      type.find(ControlPlateName()) != std::string::npos || type.find("CONTROL PLATE V2.0") != std::string::npos;
  return {it->second.plateClass, version2};
}

void LocateControlsByPlateType(ControlMap& controls, const BatchPlateMap& plates,
                               const std::vector<ElementMeasurement>& elements) {
  bool found = false;
  int controlPlate = 0;
  for (const ElementMeasurement& e : elements) {
    if (e.layoutStatus == 2) continue;
    auto [plateClass, version2] = LookupBatchPlate(plates, e.plateIndex);
    if (plateClass == 0) continue;
    // The first version-2 plate met in element order becomes the control plate. If plates 3 and 5
    // are both version 2 with class 1 and an element of 5 comes first, the elements of 5 get class
    // 2 and those of 3 keep 1.
    if (!found && version2) {
      found = true, controlPlate = e.plateIndex, plateClass = 2;
    } else if (found && e.plateIndex == controlPlate) {
      plateClass = 2;
    }
    Mark(controls, e, plateClass);
  }
}

// The plate need not be in the batch's plate map; its elements get class 2 regardless, except
// those with layout status 2.
void LocateControlsOnPlate(int plateIndex, ControlMap& controls, const std::vector<ElementMeasurement>& elements) {
  for (const ElementMeasurement& e : elements)
    if (e.layoutStatus != 2 && e.plateIndex == plateIndex) Mark(controls, e, 2);
}

int LocateControls(bool queryDesign, int plateIndex, const ControlSource& source, ControlMap& controls,
                   BatchPlateMap& plates, const std::vector<ElementMeasurement>& elements) {
  controls.clear();
  plates.clear();
  // Comes before the marking so that Mark finds the design's records and keeps their well classes.
  if (queryDesign && !GetControls(source, controls)) return 0;
  // Also read when a plate index is given, because the caller gets the plate map back as well.
  if (!GetControlPlatesInBatch(source, plates)) return 0;
  if (plateIndex > 0)
    LocateControlsOnPlate(plateIndex, controls, elements);
  else
    LocateControlsByPlateType(controls, plates, elements);
  return 1;
}

}  // namespace duroviv
