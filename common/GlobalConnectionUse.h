#pragma once
// The global connection borrowed for the look-ups and writes of one
// operation, as the dialog library's records and the receiving library's
// objects borrow it.
#include "common/Ledgerin.h"

namespace ledgerin {

// Opens the global connection when it is closed, and closes it again only
// then, so that a caller that holds it open keeps it.
class GlobalConnectionUse {
 public:
  GlobalConnectionUse() : opened_(GlobalConnection() == nullptr && OpenConnection() == 1) {}
  ~GlobalConnectionUse() {
    if (opened_) CloseConnection();
  }
  GlobalConnectionUse(const GlobalConnectionUse&) = delete;
  GlobalConnectionUse& operator=(const GlobalConnectionUse&) = delete;

 private:
  bool opened_;
};

}  // namespace ledgerin
