#pragma once
// The barcode builder of the dialog library, as this server carries it.

#include <string>

namespace porticle::Common {

// The barcode in upper case; empty for a negative number, and empty, with
// the limit's message in the error text, above the last number.
std::string BuildBarcode(const std::string& prefix, long number, const std::string& type);

}  // namespace porticle::Common
