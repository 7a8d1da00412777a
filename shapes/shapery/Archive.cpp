// The byte format of the shape archives, written and read without the
// framework it comes from. Every size and index read is checked against the
// stream before it is used.

#include "shapes/shapery/Archive.h"

#include <array>
#include <cstring>

#include "shapes/shapery/Objects.h"
#include "shapes/shapery/Selection.h"
#include "shapes/shapery/Shapes.h"

namespace shapery {

namespace {

// Each object in the stream starts with a 16-bit tag: null, a new class with its name, a known
// class, or the index of an object already stored. Classes and objects share one numbering.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
// Announces a 32-bit index after the tag. Short indexes therefore end at 0x7FFE, and in the long
// form the top bit marks a class.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFEu;

// The creatable classes, found by name when an archive is read.
const std::array<const CRuntimeClass*, 8>& Classes() {
  // Writing does not consult this list, but reading finds classes only here: a class left out can
  // be stored and then fails to load with badClass.
  static const std::array<const CRuntimeClass*, 8> classes = {
      &IGObject::classIGObject,           &CCVisObj::classCCVisObj,         &CCVisRect::classCCVisRect,
      &CCVisLine::classCCVisLine,         &CCVisPoligon::classCCVisPoligon, &CCVisEllipse::classCCVisEllipse,
      &CCVisSelection::classCCVisSelection, &CCVisPoligonSelection::classCCVisPoligonSelection};
  return classes;
}

}  // namespace

std::unique_ptr<IGObject> CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// The walk starts at the class itself, so a class counts as derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  for (const CRuntimeClass* c : Classes())
    if (name == c->m_lpszClassName) return c;
  return nullptr;
}

CArchive::CArchive() : storing_(true) {}

// Index 0 is the null tag, so slot 0 of both tables is filled in advance. The tables must grow in
// step, one slot in each for every class or object, with null in the table that does not apply.
CArchive::CArchive(std::vector<std::uint8_t> bytes) : storing_(false), bytes_(std::move(bytes)) {
  loadedClasses_.push_back(nullptr);
  loadedObjects_.push_back(nullptr);
}

CArchive::~CArchive() = default;

void CArchive::Put(const void* p, std::size_t n) {
  auto* b = static_cast<const std::uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
}

bool CArchive::Get(void* p, std::size_t n) {
  // The bytes left are found by subtraction, since pos_ + n could overflow. On failure the target
  // is zeroed, so a caller that reads several fields before checking Failed still works with
  // defined values.
  if (Failed() || bytes_.size() - pos_ < n) {
    Fail(ArchiveError::endOfFile);
    std::memset(p, 0, n);
    return false;
  }
  std::memcpy(p, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

// The host is little-endian (x86-64, aarch64), as the format is.
void CArchive::Field(std::int32_t& v) { storing_ ? Put(&v, 4) : void(Get(&v, 4)); }
void CArchive::Field(std::uint32_t& v) { storing_ ? Put(&v, 4) : void(Get(&v, 4)); }
void CArchive::Field(float& v) { storing_ ? Put(&v, 4) : void(Get(&v, 4)); }
void CArchive::Field(std::uint16_t& v) { storing_ ? Put(&v, 2) : void(Get(&v, 2)); }

void CArchive::WriteCount(std::size_t n) {
  // 0xFFFF is the escape, so 65534 takes two bytes, but 65535 already needs the long form of six.
  if (n < 0xFFFF) {
    std::uint16_t c = static_cast<std::uint16_t>(n);
    Field(c);
  } else {
    std::uint16_t escape = 0xFFFF;
    std::uint32_t c = static_cast<std::uint32_t>(n);
    Field(escape);
    Field(c);
  }
}

std::size_t CArchive::ReadCount(std::size_t itemBytes) {
  std::uint16_t c16 = 0;
  Field(c16);
  std::uint64_t n = c16;
  if (c16 == 0xFFFF) {
    std::uint32_t c32 = 0;
    Field(c32);
    n = c32;
  }
  if (Failed()) return 0;
  // Rejects a count the remaining bytes cannot hold before a caller can size anything by it. With
  // 10 bytes left and items of 4, a count of 2 passes and 3 fails. Dividing avoids an overflow in
  // n * itemBytes; an itemBytes of 0 skips the check.
  if (itemBytes && n > (bytes_.size() - pos_) / itemBytes) {
    Fail(ArchiveError::badCount);
    return 0;
  }
  return static_cast<std::size_t>(n);
}

// The first use of a class writes its schema and name and gives it an index. Later uses write the
// index alone, so index 1 becomes the tag 0x8001.
void CArchive::WriteClass(const CRuntimeClass* c) {
  if (auto it = stored_.find(c); it != stored_.end()) {
    if (it->second < kBigObjectTag) {
      std::uint16_t tag = static_cast<std::uint16_t>(kClassTag | it->second);
      Field(tag);
    } else {
      std::uint16_t tag = kBigObjectTag;
      std::uint32_t big = kBigClassTag | it->second;
      Field(tag);
      Field(big);
    }
    return;
  }
  std::uint16_t tag = kNewClassTag;
  std::uint16_t schema = static_cast<std::uint16_t>(c->m_wSchema);
  std::uint16_t length = static_cast<std::uint16_t>(std::strlen(c->m_lpszClassName));
  Field(tag);
  Field(schema);
  Field(length);
  Put(c->m_lpszClassName, length);
  stored_[c] = nextIndex_++;
}

void CArchive::WriteObject(const IGObject* object) {
  if (!object) {
    std::uint16_t tag = kNullTag;
    Field(tag);
    return;
  }
  if (auto it = stored_.find(object); it != stored_.end()) {
    if (it->second < kBigObjectTag) {
      std::uint16_t tag = static_cast<std::uint16_t>(it->second);
      Field(tag);
    } else {
      std::uint16_t tag = kBigObjectTag;
      std::uint32_t big = it->second;
      Field(tag);
      Field(big);
    }
    return;
  }
  WriteClass(object->GetRuntimeClass());
  // The index is given before Serialize runs, so an object that reaches itself again through its
  // members is stored as a back reference instead of recursing without end. ReadObject must hand
  // out its slots in this same order.
  stored_[object] = nextIndex_++;
  // Writing only reads the object; the interface is shared with reading.
  const_cast<IGObject*>(object)->Serialize(*this);
}

// The returned pointer is not owned by the caller: the archive keeps the object until TakeObject.
// Null can mean a stored null or a failure, so check Failed to tell them apart.
IGObject* CArchive::ReadObject() {
  if (storing_ || Failed()) return nullptr;
  std::uint16_t tag = 0;
  Field(tag);
  if (Failed() || tag == kNullTag) return nullptr;

  const CRuntimeClass* cls = nullptr;
  if (tag == kNewClassTag) {
    std::uint16_t schema = 0, length = 0;
    Field(schema);
    Field(length);
    std::string name(length, '\0');
    if (!Get(name.data(), length)) return nullptr;
    cls = CRuntimeClass::FromName(name);
    if (!cls || !cls->m_pfnCreateObject) {
      Fail(ArchiveError::badClass);
      return nullptr;
    }
    if (schema != cls->m_wSchema) {
      Fail(ArchiveError::badSchema);
      return nullptr;
    }
    // The class takes its slot before its object does, as in WriteObject: the first object read
    // has its class at 1 and itself at 2.
    loadedClasses_.push_back(cls);
    loadedObjects_.push_back(nullptr);
  } else {
    std::uint32_t index = 0;
    bool isClass = false;
    if (tag == kBigObjectTag) {
      Field(index);
      isClass = (index & kBigClassTag) != 0;
      index &= ~kBigClassTag;
    } else {
      isClass = (tag & kClassTag) != 0;
      index = tag & ~kClassTag;
    }
    if (Failed()) return nullptr;
    if (index == 0 || index >= loadedClasses_.size() || index > kMaxIndex) {
      Fail(ArchiveError::badIndex);
      return nullptr;
    }
    if (!isClass) {
      // A null slot means that the index belongs to a class, or to an object whose reading failed.
      IGObject* known = loadedObjects_[index];
      if (!known) Fail(ArchiveError::badIndex);
      return known;
    }
    cls = loadedClasses_[index];
    if (!cls) {
      Fail(ArchiveError::badIndex);
      return nullptr;
    }
  }

  std::unique_ptr<IGObject> object = cls->CreateObject();
  IGObject* raw = object.get();
  loadedClasses_.push_back(nullptr);
  // Registered before Serialize so that nested objects can refer back to this one. Such a
  // reference yields an object that is only partly read, so its fields must not be relied on yet.
  loadedObjects_.push_back(raw);
  raw->Serialize(*this);
  if (Failed()) {
    loadedObjects_.back() = nullptr;
    return nullptr;
  }
  kept_.emplace(raw, std::move(object));
  return raw;
}

// Hands ownership over once; a second call for the same pointer returns null. The object table
// still holds the raw pointer, so the taken object must stay alive while further reads may refer
// to it.
std::unique_ptr<IGObject> CArchive::TakeObject(IGObject* object) {
  auto it = kept_.find(object);
  if (it == kept_.end()) return nullptr;
  std::unique_ptr<IGObject> taken = std::move(it->second);
  kept_.erase(it);
  return taken;
}

}  // namespace shapery
