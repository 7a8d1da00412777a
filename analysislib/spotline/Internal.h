#pragma once
// State that the parts of the library share.

namespace spotline::detail {

// The slide whose elements the store is writing; 0 when none. A layout read
// without a valid line clears it, so that nothing of that slide is stored.
void ClearCurrentSlide();

}  // namespace spotline::detail
