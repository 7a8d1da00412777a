/*
 * Gives tests a table whose insert hook they can steer and observe, and helpers to build field
 * bytes and handle files. Bytes turns a value into the raw form that AddRow stores in a row, while
 * the file helpers read and write in binary so that contents can be compared byte for byte.
 */
#pragma once
// What the server's tests share: a table of every column type over a test
// table, the expected files of tests/data, and files in the test's folder.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "importexport/porticle/Records.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace porticle_testing {

using porticle::Column;
using porticle::ColumnType;

// int32, int16, int8, bit, float32, timestamp, text of 10, CHAR(6).
inline std::vector<Column> AllTypes() {
  // The number is the text length; types of fixed size carry 0.
  return {{ColumnType::Int32, 0},   {ColumnType::Int16, 0},     {ColumnType::Int8, 0},  {ColumnType::Bit, 0},
          {ColumnType::Float32, 0}, {ColumnType::Timestamp, 0}, {ColumnType::Text, 10}, {ColumnType::FixedText, 6}};
}

class TestTable : public porticle::DbTable {
 public:
  explicit TestTable(std::vector<Column> columns = AllTypes(), std::string select = "", std::string insert = "",
                     std::string database = "Cust01", std::string tag = "TEST")
      : DbTable(std::move(tag), std::move(columns), std::move(select), std::move(insert), std::move(database), false) {}
  // Ignores its argument and returns whatever the test put in preInsertResult, counting the calls.
  int preInsert(porticle::GeneResolutionObject*) override {
    ++preInserts;
    return preInsertResult;
  }
  bool bindParameters(SQLHSTMT statement, porticle::DbRow* row) override {
    return bindColumns(statement, row, "Bind params failed for tblPorticleTest.");
  }
  // Keeps the latest row number only, so a test sees how far the run got.
  void reportProgress(int rowNumber, int) override { lastProgress = rowNumber; }
  // Appends a row of the given values (nullptr: NULL).
  void AddRow(const std::vector<const std::string*>& values) {
    // Sized by the values given, not by the columns; matching the two is up to the test.
    auto r = std::make_unique<porticle::DbRow>(static_cast<std::int32_t>(values.size()));
    for (const std::string* v : values) {
      porticle::FieldDataBase f;
      // A null pointer makes a NULL field, whereas a pointer to an empty string makes a field of
      // length 0.
      if (v)
        f.assign(v->data(), static_cast<std::int32_t>(v->size()));
      else
        f.makeNull();
      r->addField(std::move(f));
    }
    addRow(std::move(r));
  }
  int preInsertResult = 0;
  int preInserts = 0;
  int lastProgress = 0;
};

// Copies the object's memory in the machine's byte order: an int32 gives 4 bytes. Use it for plain
// values; a std::string would give its internals, not its text.
template <class T>
std::string Bytes(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A file that cannot be opened comes back as an empty string.
inline std::string DataFile(const std::string& name) {
  std::ifstream in(arrabel::testing::SourceDir() / "importexport" / "tests" / "data" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string DataPath(const std::string& name) {
  return (arrabel::testing::SourceDir() / "importexport" / "tests" / "data" / name).string();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only builds the path, so tests using the same name share one file.
inline std::string TempPath(const std::string& name) {
  return (platform::TempDirectory() / name).string();
}

// Replaces earlier contents; the temporary stream closes at the end of the statement, so the file
// can be read on return.
inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file opened for reading at offset (after a record's tag, say).
struct OpenFile {
  // f is null if the open fails. The catalogue tests pass offset 4 to start after the tag.
  explicit OpenFile(const std::string& path, long offset = 0) : f(std::fopen(path.c_str(), "rb")) {
    if (f) std::fseek(f, offset, SEEK_SET);
  }
  ~OpenFile() {
    if (f) std::fclose(f);
  }
  // Owned and closed by this object, so do not close it elsewhere or copy the struct.
  FILE* f;
};

}  // namespace porticle_testing
