#pragma once
// The interfaces of the import/export server's sequence object: ISequence,
// through which a ".seq" transfer file is written or read, and the event
// interface IPorticleOEvent through which the object reports its progress,
// synchronously, on the caller's thread.
#include <string>
#include <string_view>

#include "importexport/Porticle.h"
#include "platform/core/Automation.h"

namespace panelry {

namespace automation = platform::automation;

inline constexpr char kSequenceObjectProgId[] = "Porticle.Sequence.1";
inline constexpr std::string_view kSequenceObjectClassId = "{93EEABE6-EE6C-11D1-A351-00A0C94BA5EA}";

using porticle::IPorticleOEvent;
using porticle::ISequence;

}  // namespace panelry
