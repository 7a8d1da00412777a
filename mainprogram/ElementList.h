#pragma once
// The elements of the element display's query, one row per element, read
// forward once; the rows since the last bookmark stay in memory so that the
// printout can print the same elements again with its other columns.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// One element. A source fills it as the query gives the values; the list
// stores the two ratios and the signal-to-background values divided by 10.
struct ElementRow {
  std::string slideNumericId;
  std::string slideBarcode;
  std::optional<long> location;
  std::optional<double> diffExp, calibDiffExp;
  std::optional<long> p1Signal;
  std::optional<double> p1STB;
  std::optional<long> p1Coverage;
  std::optional<long> p2CalibSignal, p2Signal;
  std::optional<double> p2STB;
  std::optional<long> p2Coverage;
  std::string probe1Barcode, probe1Name, probe2Barcode, probe2Name;
  std::optional<long> geneId;
  std::string plateRow;
  std::optional<long> plateCol, plateId;
  std::string geneName;
  std::optional<long> type;
};

// Where the rows come from: the main program's connection and record set,
// or (in tests) any other source.
class ElementRowSource {
 public:
  virtual ~ElementRowSource() = default;
  // Raises ArrabelError on failure.
  virtual void Open(const std::string& sql) = 0;
  virtual bool Fetch(ElementRow& row) = 0;
  // Errors ignored.
  virtual void Close() = 0;
};
std::unique_ptr<ElementRowSource> MakeDatabaseRowSource();

class clsElementList {
 public:
  explicit clsElementList(std::unique_ptr<ElementRowSource> source = MakeDatabaseRowSource());
  ~clsElementList();
  clsElementList(const clsElementList&) = delete;
  clsElementList& operator=(const clsElementList&) = delete;

  // The 22 columns, a blank, then FromSQL.
  static std::string SelectText();

  const std::string& FromSQL() const { return fromSQL_; }
  void SetFromSQL(const std::string& text) { fromSQL_ = text; }
  // A failure is shown ("Element List error opening recordset: ...").
  void OpenRecordSet();
  void CloseRecordSet();
  bool IsOpen() const { return open_; }
  // EOF: no further row.
  bool IsEOF() const { return eof_; }
  // Raises ArrabelError -42 past the end.
  void MoveNext();
  // Get: the current row becomes the buffer's first, "0". Set: back to that
  // buffer position.
  std::string Bookmark();
  void SetBookmark(const std::string& position);

  std::optional<double> DiffExp() const;
  std::optional<double> AdjustedDiffExp() const;
  std::string GeneName() const;
  std::string Probe1Name() const;
  std::string Probe2Name() const;
  // The number properties raise std::runtime_error ("Invalid use of Null")
  // for a NULL value.
  long ElementLocation() const;
  long KIVNID() const;
  std::string KIVID() const;
  float Probe1Value() const;
  std::optional<float> Probe2Value() const;
  std::optional<float> AdjustedProbe2Value() const;
  float Probe1STB() const;
  float Probe2STB() const;
  long Probe1Coverage() const;
  long Probe2Coverage() const;

  const ElementRow& Current() const;
  std::size_t BufferedRows() const { return rows_.size(); }

 private:
  std::unique_ptr<ElementRowSource> source_;
  std::string fromSQL_;
  bool open_ = false;
  bool eof_ = true;
  bool firstRow_ = true;
  std::size_t current_ = 0;
  std::vector<ElementRow> rows_;
  bool FetchRow(ElementRow& row);
};

}  // namespace tessaly
