#pragma once
// The image lists behind the handles of ImageList_Create.

#include <QPixmap>
#include <cstdint>
#include <optional>
#include <vector>

namespace brisklist {

// A copy of the list's images; nullopt for an unknown handle.
std::optional<std::vector<QPixmap>> FindImageList(std::int32_t imageList);

}  // namespace brisklist
