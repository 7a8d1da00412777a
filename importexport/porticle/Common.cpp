// The barcode builder: the shared text library's, reporting its limit in
// the error text, since the server shows nothing on screen.

#include "importexport/porticle/Common.h"

#include "common/SharedText.h"
#include "importexport/porticle/Logs.h"

namespace porticle::Common {

std::string BuildBarcode(const std::string& prefix, long number, const std::string& type) {
  std::optional<std::string> barcode = shared::ComposeBarcode(prefix, number, type);
  if (!barcode) {
    ErrorLog::Add("Maximum number of barcodes reached.\nPlease contact System Administrator. Common::BuildBarcode");
    return {};
  }
  return *barcode;
}

}  // namespace porticle::Common
