#pragma once
// Reading rows as texts on a connection of the element display's windows:
// the statement's owner placeholders replaced with the library's databases
// (or the given list), each value trimmed at both ends.

#include <string>
#include <utility>
#include <vector>

#include "common/Shared.h"

namespace image {

using TextRow = std::vector<std::string>;

// Every row; false when the statement cannot run or a row cannot be read
// (rows then holds those read before).
bool ReadTextRows(shared::CDatabase& db, const std::string& sql, std::vector<TextRow>& rows,
                  const std::string& databases = {});
// The first row into row (empty when none); false as above.
bool ReadFirstTextRow(shared::CDatabase& db, const std::string& sql, TextRow& row,
                      const std::string& databases = {});

// A value bound to a "?" marker: a whole number, or a text.
struct BoundValue {
  BoundValue(long n) : number(n) {}  // NOLINT: numbers read as their values
  BoundValue(std::string t) : isText(true), text(std::move(t)) {}  // NOLINT
  bool isText = false;
  long number = 0;
  std::string text;
};
// The rows of a statement whose "?" markers take values in order (the last
// value for any further marker); false when it cannot be prepared or run,
// with the driver's text in *error when asked for.
bool ReadBoundRows(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                   std::vector<TextRow>& rows, const std::string& databases = {}, std::string* error = nullptr);

// A connection of its own on the library's connect string, read uncommitted;
// closed when it goes.
class OwnConnection {
 public:
  OwnConnection();
  ~OwnConnection();
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;
  bool IsOpen() const { return open_; }
  shared::CDatabase& Db() { return db_; }

 private:
  shared::CDatabase db_;
  bool open_ = false;
};

}  // namespace image
