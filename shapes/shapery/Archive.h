#pragma once
// The object archive of the shapes: run-time class records (name, schema,
// creation by name) and a writer and reader of the byte format the shape
// files keep. References are tagged as the format has it: 0x0000 null,
// 0xFFFF a new class (schema, name), 0x8000 | index a known class, a bare
// index a known object, 0x7FFF before the 32-bit forms; indices count
// classes and objects together from 1. Numbers are little-endian.
//
// A bad class name, a bad schema or a stream that ends early does not throw:
// the archive keeps the first error, every later read yields zeros, and the
// objects read so far are deleted by whoever asked for them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shapery {

class IGObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_wSchema;
  std::unique_ptr<IGObject> (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  std::unique_ptr<IGObject> CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // The class of that name among the library's creatable classes, or null.
  static const CRuntimeClass* FromName(std::string_view name);
};

enum class ArchiveError {
  none = 0,
  badClass,   // no class of the stored name, or one that cannot be created
  badSchema,  // the stored schema differs from the class's
  endOfFile,  // the stream ended inside an item
  badIndex,   // a reference to an index that was never given
  badCount,   // a count larger than the rest of the stream can hold
};

class CArchive {
 public:
  // An archive that stores into its own buffer.
  CArchive();
  // An archive that loads from the bytes.
  explicit CArchive(std::vector<std::uint8_t> bytes);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return storing_; }
  bool IsLoading() const { return !storing_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  ArchiveError Error() const { return error_; }
  bool Failed() const { return error_ != ArchiveError::none; }
  void Fail(ArchiveError e) {
    if (error_ == ArchiveError::none) error_ = e;
  }

  // Writes or reads the value according to the archive's direction.
  void Field(std::int32_t& v);
  void Field(std::uint32_t& v);
  void Field(float& v);
  void Field(std::uint16_t& v);

  void WriteCount(std::size_t n);
  // A count of items of at least itemBytes bytes each; more than the rest
  // of the stream can hold fails the archive and gives 0.
  std::size_t ReadCount(std::size_t itemBytes);

  void WriteObject(const IGObject* object);
  // The next object reference: a new object (kept by the archive until
  // TakeObject), one read before, or null. Null also on failure.
  IGObject* ReadObject();
  // Hands a read object to the caller; null when it was handed out before
  // (a second reference to the same object) or is not the archive's.
  std::unique_ptr<IGObject> TakeObject(IGObject* object);

 private:
  void Put(const void* p, std::size_t n);
  bool Get(void* p, std::size_t n);
  void WriteClass(const struct CRuntimeClass* c);

  bool storing_;
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  ArchiveError error_ = ArchiveError::none;
  std::uint32_t nextIndex_ = 1;
  // Storing: indices given to classes and objects.
  std::unordered_map<const void*, std::uint32_t> stored_;
  // Loading: what each index stands for.
  std::vector<const CRuntimeClass*> loadedClasses_;  // by index, null for objects
  std::vector<IGObject*> loadedObjects_;             // by index, null for classes
  std::unordered_map<IGObject*, std::unique_ptr<IGObject>> kept_;
};

}  // namespace shapery
