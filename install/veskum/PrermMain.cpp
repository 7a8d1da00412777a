// veskum-prerm: the uninstall hook as a package's prerm script calls it. A
// prerm that fails would stop the removal, so it always ends with 0.

#include "install/Veskum.h"

int main() {
  veskum::UninstInitialize(nullptr, 0, 0);
  veskum::UninstUnInitialize(nullptr, 0, 0);
  return 0;
}
