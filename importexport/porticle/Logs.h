#pragma once
// What every part of the server reports through: the process-wide error
// text and message list, the log of objects taken back from a store-site
// file, the event wrapper of the sequence object and the context of one
// import run. Nothing is locked: clients call one object at a time.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace porticle {

// The error text: every failure adds a line, each addition starting with a
// line feed; initialize empties it.
class ErrorLog {
 public:
  static void Clear();
  static std::string GetText();
  static void Add(std::string_view text);
  // Formatted with the C rules into 1,024 characters.
  static void AddFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // The diagnostic records of a statement (none: no statement, as after a
  // failed connect), in one addition; a message over 510 characters is cut.
  static void AddSqlError(SQLHSTMT statement);
  // The records the last AddSqlError found.
  static int DiagnosticCount();
};

// The message list: lines appended for the life of the module.
class MessageLog {
 public:
  static void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int GetCount();
  // An index outside the list gives an empty text.
  static std::string GetAt(int index);
  // Records an object imported from a file of the store site in
  // KIVProduction's tblKIVStore, replacing an earlier row of the same object,
  // type (1 plate, 2 array, 3 probe) and customer. Nothing for a file of
  // another site. False (the reason in the error text) on a failure.
  static bool LogObjectTransfer(SQLHDBC connection, std::string_view fileSiteCode, std::string_view customerCode,
                                std::int32_t numericId, std::int32_t objectType, const char* notes);
};

// What the sequence object offers the event wrapper: its connection point's
// events.
class SequenceEvents {
 public:
  virtual void Fire_Begin(std::int32_t a, std::int32_t b) = 0;
  virtual void Fire_ObjectTransfer(std::int32_t type, std::int32_t index, std::int32_t total) = 0;
  virtual void Fire_Action(const std::string& text) = 0;
  virtual void Fire_End() = 0;

 protected:
  ~SequenceEvents() = default;
};

// Carries progress from the sequence file code to the sequence object's
// sinks; forwards nothing until a sequence object is attached.
class CQelEvent {
 public:
  using Callback = void (*)();
  virtual ~CQelEvent() = default;

  void AttachSequence(SequenceEvents* sequence);
  void Begin(std::int32_t a, std::int32_t b);
  void ObjectTransfer(std::int32_t type, std::int32_t index, std::int32_t total);
  void Action(const std::string& text);
  void End();

 private:
  Callback callback_ = nullptr;
  SequenceEvents* sequence_ = nullptr;
  std::int32_t kind_ = 0;  // 0 none, 1 callback, 2 sequence object
};

// The context of one import run, handed to every object kind and table.
class GeneResolutionObject {
 public:
  GeneResolutionObject(SQLHENV environment, SQLHDBC connection);
  ~GeneResolutionObject();
  GeneResolutionObject(const GeneResolutionObject&) = delete;
  GeneResolutionObject& operator=(const GeneResolutionObject&) = delete;

  bool ReplaceExisting(void* rows);
  SQLHENV Environment() const { return environment_; }
  SQLHDBC Connection() const { return connection_; }

 private:
  std::map<std::string, void*> byText_;
  std::map<void*, void*> byPointer_;
  SQLHENV environment_;
  SQLHDBC connection_;
};

// "MM/DD/YY": today's local date.
std::string todayText();

}  // namespace porticle
