#pragma once
// The plates of the batch on which a slide was arrayed, walked one at a
// time by the plate report.
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

class clsPlateList {
 public:
  // Replaces the list with the plates of the slide's batch and moves to the
  // first; a failure is shown and leaves the plates read so far.
  void CreatePlateList(std::int32_t slideId);

  bool EndOfList() const;
  // The position as decimal text; setting it accepts 0 to the last entry's
  // index and otherwise raises -39.
  std::string Bookmark() const;
  void SetBookmark(const std::string& text);
  // Raises -39 when already beyond the last entry.
  void MoveNext();
  std::int16_t Count() const { return count_; }

  // The current entry; raises a run-time error at the end of the list.
  std::int32_t PlateID() const;
  std::string PlateName() const;
  std::int32_t Index() const;
  std::string Barcode() const;

 private:
  struct Entry {
    std::int32_t plateIndex = 0;
    std::int32_t plateId = 0;
    std::string name;
    std::string barcode;
  };
  const Entry& Current() const;

  std::vector<Entry> entries_;
  std::int16_t position_ = 0;
  std::int16_t count_ = 0;
};

}  // namespace tessaly
