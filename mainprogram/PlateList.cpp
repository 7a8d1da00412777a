/*
 * Reads a slide's plates into memory with one query and walks them by a zero-based position.
 * CreatePlateList() comes first; the accessors then read the entry at the position until
 * MoveNext() has passed the last one. A bookmark is that position as text, so it means something
 * only until the list is rebuilt.
 */
#include "mainprogram/PlateList.h"

#include "mainprogram/DataAccess.h"
#include "mainprogram/Messages.h"
#include "mainprogram/SlideData.h"
#include "platform/core/Automation.h"

namespace tessaly {

void clsPlateList::CreatePlateList(std::int32_t slideId) {
  position_ = 0;
  entries_.clear();
  try {
    ReadQuery(
        BuildPlateListSQL(slideId),
        [this] {
          while (FetchNextRecord()) {
            Entry e;
            e.plateIndex = static_cast<std::int32_t>(GetLongField(1).value_or(0));
            e.plateId = static_cast<std::int32_t>(GetLongField(2).value_or(0));
            e.name = GetStringField(3);
            e.barcode = GetStringField(4);
            entries_.push_back(std::move(e));
          }
        },
        false);
  } catch (const ArrabelError& e) {
    ShowMessage("Error creating plate list: " + e.Description());
  }
  // Set after the catch, so it also counts the entries kept from a read that failed halfway.
  count_ = static_cast<std::int16_t>(entries_.size());
}

bool clsPlateList::EndOfList() const {
  return position_ >= static_cast<int>(entries_.size());
}

std::string clsPlateList::Bookmark() const {
  return std::to_string(position_);
}

void clsPlateList::SetBookmark(const std::string& text) {
  namespace au = platform::automation;
  au::Variant converted;
  const bool isNumber = au::SUCCEEDED(au::Variant(text).ChangeType(au::VT_I2, &converted));
  const std::int32_t n = isNumber ? converted.ToInt32() : -1;
  // With three entries "2" is accepted and "3" refused, though Bookmark() gives "3" at the end of
  // the list. For an empty list the upper limit is -1, which refuses every text.
  if (!isNumber || n < 0 || n > static_cast<std::int32_t>(entries_.size()) - 1) {
    RaiseError(-39, "Error setting bookmark (" + text + "): Illegal value.");
  }
  position_ = static_cast<std::int16_t>(n);
}

void clsPlateList::MoveNext() {
  if (position_ < 0) RaiseError(-39, "Plate List class MoveNext error: There is no current list pointer.");
  if (EndOfList()) RaiseError(-39, "Plate List class MoveNext error: Already at end of list.");
  ++position_;
}

const clsPlateList::Entry& clsPlateList::Current() const {
  if (position_ < 0 || EndOfList()) RaiseError(9, "Subscript out of range");
  return entries_[static_cast<size_t>(position_)];
}

std::int32_t clsPlateList::PlateID() const {
  return Current().plateId;
}
std::string clsPlateList::PlateName() const {
  return Current().name;
}
// The plate index from the query, not the position in the list.
std::int32_t clsPlateList::Index() const {
  return Current().plateIndex;
}
std::string clsPlateList::Barcode() const {
  return Current().barcode;
}

}  // namespace tessaly
