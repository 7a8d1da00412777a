#pragma once
// The interfaces of the import/export server's sequence object: ISequence,
// through which a ".seq" transfer file is written or read, and the event
// interface IPorticleOEvent through which the object reports its progress,
// synchronously, on the caller's thread.
#include <string>
#include <string_view>

#include "platform/core/Automation.h"

namespace panelry {

namespace automation = platform::automation;

inline constexpr char kSequenceObjectProgId[] = "Porticle.Sequence.1";
inline constexpr std::string_view kSequenceObjectClassId = "{93EEABE6-EE6C-11D1-A351-00A0C94BA5EA}";

class IPorticleOEvent : public automation::IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{9B3B0961-7019-11D1-8181-00A0C95A07E8}";
  // bRead 1: a file is read (import); 0: written (export).
  virtual automation::HRESULT Begin(short bRead, short nMode) = 0;
  virtual automation::HRESULT ObjectTransfer(short nObjectType, long nIndex, long nTotal) = 0;
  virtual automation::HRESULT Action(const std::string& sDescription) = 0;
  virtual automation::HRESULT End() = 0;

 protected:
  ~IPorticleOEvent() = default;
};

class ISequence : public automation::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{93EEABE5-EE6C-11D1-A351-00A0C94BA5EA}";
  virtual automation::HRESULT errorString(std::string* text) = 0;
  // mode 1 import, 0 export; *result 0 on failure (errorString says why).
  virtual automation::HRESULT initialize(const std::string& dataSource, const std::string& user,
                                         const std::string& password, short mode, short* result) = 0;
  virtual automation::HRESULT put_SequenceFile(const std::string& path) = 0;
  virtual automation::HRESULT exportFile(short* result) = 0;
  virtual automation::HRESULT importFile(short* result) = 0;

 protected:
  ~ISequence() = default;
};

}  // namespace panelry
