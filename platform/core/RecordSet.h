#pragma once
// An in-memory record set: named columns, rows of variants, a cursor, a
// filter and appended rows, held without any connection. A caller fills it
// from a statement (or row by row) and hands it out as a dispatch object;
// clients walk it as they walk a detached, client-side record set:
// MoveFirst, EOF, MoveNext, the columns through Collect (the default
// member, so rs("name") reads a column), Filter, AddNew.

#include <sql.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Automation.h"

namespace platform::automation {

class IRecordSet : public IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{7C1D3A52-9E41-4B6F-A0C8-2F5D8E7B9A13}";
  // Rows that the filter lets through (all rows without a filter).
  virtual HRESULT get_RecordCount(std::int32_t* count) = 0;
  // VARIANT_TRUE after the last row / before the first one (both when empty).
  virtual HRESULT get_EOF(std::int16_t* v) = 0;
  virtual HRESULT get_BOF(std::int16_t* v) = 0;
  virtual HRESULT MoveFirst() = 0;
  virtual HRESULT MoveLast() = 0;
  // E_FAIL when already past the end (or before the start).
  virtual HRESULT MoveNext() = 0;
  virtual HRESULT MovePrevious() = 0;
  // Criteria "column = 'text'" (or a number; <> as well), clauses joined by
  // AND; texts compare without regard to case. An empty text or the number 0
  // clears the filter. The cursor goes to the first row either way;
  // E_INVALIDARG for criteria that do not parse or name no column.
  virtual HRESULT get_Filter(Variant* criteria) = 0;
  virtual HRESULT put_Filter(const Variant& criteria) = 0;
  // Appends a row of NULLs and makes it the current row (visible under the
  // filter until the filter is set again).
  virtual HRESULT AddNew() = 0;
  // Values are kept as they are put; nothing to write back.
  virtual HRESULT Update() = 0;
  // A column of the current row by name (without regard to case) or by
  // 0-based number; E_FAIL at BOF or EOF, E_INVALIDARG for no such column.
  virtual HRESULT get_Collect(const Variant& column, Variant* value) = 0;
  virtual HRESULT put_Collect(const Variant& column, const Variant& value) = 0;
  virtual HRESULT get_FieldCount(std::int32_t* count) = 0;
  virtual HRESULT get_FieldName(std::int32_t index, std::string* name) = 0;

 protected:
  ~IRecordSet() = default;
};

class RecordSet final : public DispatchObject<IRecordSet> {
 public:
  explicit RecordSet(std::vector<std::string> columns = {});

  // Reads every row of an executed statement; the columns are the
  // statement's (replacing any given before). Integers become VT_I4 (VT_I8
  // beyond 32 bits), reals VT_R8, everything else text; NULL stays VT_NULL.
  // false with *error (when given) set to the driver's text on a failure.
  bool Load(SQLHSTMT stmt, std::string* error = nullptr);
  // Runs a SQL Server text on a connection through the execution choke
  // point and reads its rows as Load does.
  bool Open(SQLHDBC dbc, const std::string& sql, std::string* error = nullptr);

  // Appends a row without moving the cursor; missing values are NULL.
  void AppendRow(std::vector<Variant> values);
  size_t RowCount() const { return rows_.size(); }
  size_t ColumnCount() const { return columns_.size(); }
  const std::string& ColumnName(size_t index) const { return columns_[index]; }
  void SetColumnName(size_t index, std::string name) { columns_[index] = std::move(name); }
  // -1 when there is none.
  int ColumnIndex(const std::string& name) const;
  const Variant& Value(size_t row, size_t column) const { return rows_[row][column]; }
  bool Filtered() const { return filtered_; }

  HRESULT get_RecordCount(std::int32_t* count) override;
  HRESULT get_EOF(std::int16_t* v) override;
  HRESULT get_BOF(std::int16_t* v) override;
  HRESULT MoveFirst() override;
  HRESULT MoveLast() override;
  HRESULT MoveNext() override;
  HRESULT MovePrevious() override;
  HRESULT get_Filter(Variant* criteria) override;
  HRESULT put_Filter(const Variant& criteria) override;
  HRESULT AddNew() override;
  HRESULT Update() override { return S_OK; }
  HRESULT get_Collect(const Variant& column, Variant* value) override;
  HRESULT put_Collect(const Variant& column, const Variant& value) override;
  HRESULT get_FieldCount(std::int32_t* count) override;
  HRESULT get_FieldName(std::int32_t index, std::string* name) override;

  // The put of the default member takes the column as an argument.
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) override;

 private:
  struct Clause {
    int column = -1;
    bool equal = true;
    bool text = true;
    std::string value;  // lower case for texts
    double number = 0;
  };
  bool ParseCriteria(const std::string& text, std::vector<Clause>& clauses) const;
  bool Matches(size_t row, const std::vector<Clause>& clauses) const;
  size_t Visible() const { return filtered_ ? visible_.size() : rows_.size(); }
  size_t RowAt(size_t position) const { return filtered_ ? visible_[position] : position; }
  int ResolveColumn(const Variant& column) const;
  // The look-up of one text column that an equality filter uses, kept up
  // to date as values change, so that filtering row after row stays cheap.
  void IndexColumn(int column);
  void Reindex(size_t row, int column, const Variant& before);

  std::vector<std::string> columns_;
  std::vector<std::vector<Variant>> rows_;
  bool filtered_ = false;
  Variant criteria_;
  std::vector<size_t> visible_;
  std::int64_t position_ = 0;  // -1 BOF, Visible() EOF
  int indexColumn_ = -1;
  std::unordered_map<std::string, std::vector<size_t>> index_;
};

}  // namespace platform::automation
