/*
 * Translates between the display names of states, types and qualities and the numbers that stand
 * for them. Six of the look-ups go from a name to its position in a name table through one shared
 * template; the seventh goes the other way, from a production state to its short name. A number is
 * nothing but the place of its name in the table, so reordering a table or inserting a name in the
 * middle changes what these functions return.
 */
#include <cstring>
#include <iterator>
#include <string>

#include "dialogs/Panelry.h"
#include "platform/core/Exports.h"

namespace panelry {
namespace {

// No match gives 0, the same as the first entry: callers store the result
// as it is.
template <std::size_t N>
long Position(const char* const (&table)[N], const char* name) {
  // strcmp must not be given a null pointer, so a missing name is answered here like an unknown
  // one.
  if (!name) return 0;
  // The comparison is exact, case and blanks included, and the first match wins; the third name of
  // a table gives 2.
  for (std::size_t i = 0; i < N; ++i)
    if (std::strcmp(table[i], name) == 0) return static_cast<long>(i);
  return 0;
}

// The receiving library imports these by name (or by the ordinals they
// had), the short-name look-up by its C++ name.
platform::ExportRegistration getKivStateDisplayString("Panelry", "GetKivStateDisplayString",
                                                      platform::Guarded<&GetKivStateDisplayString>, 49);
platform::ExportRegistration getKivDesignStatusValue("Panelry", "GetKivDesignStatusValue",
                                                     platform::Guarded<&GetKivDesignStatusValue>, 52);
platform::ExportRegistration getProdnPlateQualityValue("Panelry", "GetProdnPlateQualityValue",
                                                       platform::Guarded<&GetProdnPlateQualityValue>, 54);
platform::ExportRegistration getPlateSetType("Panelry", "GetPlateSetType", platform::Guarded<&GetPlateSetType>, 55);
platform::ExportRegistration getPlateSetQuality("Panelry", "GetPlateSetQuality", platform::Guarded<&GetPlateSetQuality>,
                                                56);
platform::ExportRegistration getCompressJobStatusValue("Panelry", "GetCompressJobStatusValue",
                                                       platform::Guarded<&GetCompressJobStatusValue>, 57);
platform::ExportRegistration getShipPlateQualityValue("Panelry", "GetShipPlateQualityValue",
                                                      platform::Guarded<&GetShipPlateQualityValue>, 58);

}  // namespace

extern "C" long GetKivDesignStatusValue(const char* name) {
  return Position(KivDesignStatusNames, name);
}

extern "C" long GetProdnPlateQualityValue(const char* name) {
  return Position(ProductionPlateQualityNames, name);
}

extern "C" long GetPlateSetType(const char* name) {
  return Position(PlateSetTypeNames, name);
}

extern "C" long GetPlateSetQuality(const char* name) {
  return Position(PlateSetQualityNames, name);
}

extern "C" long GetCompressJobStatusValue(const char* name) {
  return Position(JobStateNames, name);
}

extern "C" long GetShipPlateQualityValue(const char* name) {
  return Position(ShipPlateQualityNames, name);
}

// The state is compared as decimal text: 7 matches a code written "7" but not one written "07". A
// state without an entry gives an empty string, and so does an exception, so callers cannot tell
// the two apart.
std::string GetKivStateDisplayString(int state) {
  try {
    const std::string code = std::to_string(state);
    for (const ProductionStepCode& step : ProductionStepCodes)
      if (code == step.code) return step.shortName;
    return {};
  } catch (...) {
    return {};
  }
}

}  // namespace panelry
