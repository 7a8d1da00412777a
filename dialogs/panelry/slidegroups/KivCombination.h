#pragma once
// The combination of a slide group's replicate slides into one combined
// slide: the combiner, which reads, checks, averages and writes, and the
// small modeless dialog that runs it from the slide groups dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/panelry/slidegroups/KivEl.h"
#include "platform/ui/Dialog.h"

namespace shared {
class CDatabase;
}

namespace panelry {

// Results of a combination.
enum : int {
  kCombineOk = 0,
  kCombineNotRead = 9,
  kCombineNotEligible = 10,
  kCombineElementsNotRead = 11,
  kCombineSlideNotCreated = 13,
  kCombineElementsNotWritten = 14,
};

// Values of CombinationMethodID.
enum : int32_t {
  kCombineGeometric = 1,
  kCombineArithmetic = 2,
};

class CKivCombiner {
 public:
  // The slides (member rows in list order) and their group; earlier ids go.
  void SetSlides(int32_t groupId, const std::vector<int32_t>& slideIds);
  void SetMethod(int32_t method) { method_ = method; }
  int32_t Method() const { return method_; }

  // One run: reads the slides, checks that they may be combined and writes
  // the new slide with its elements in one transaction; the server pairs
  // the elements and computes each position's mean and deviation exactly
  // as CStatAccumulator does. The code, after the box of any failure but a
  // refused connection.
  int Combine();

  const std::vector<int32_t>& SlideIds() const { return slideIds_; }
  const std::vector<CKivEl>& Slides() const { return slides_; }
  // The new slide row; its elements stay on the server.
  const CKivEl& Result() const { return result_; }

 private:
  bool CheckEligible();
  bool PairElements();
  int RefusePairing(const std::string& error);
  int CheckPositions(shared::CDatabase& db, std::string& error);
  int CreateSlide();
  int WriteElements(shared::CDatabase& db, int32_t slideId, std::string& error, std::string& state);
  std::string CombinedElements(bool exactSquares) const;

  std::vector<int32_t> slideIds_;
  int32_t groupId_ = 0;
  int32_t method_ = kCombineArithmetic;
  std::vector<CKivEl> slides_;
  CKivEl result_;
  // The element positions and the reference slide's last position's location.
  long long positions_ = 0;
  int32_t lastLocation_ = 0;
};

// Control ids of the combination dialog.
enum : int {
  IDC_KIVCOMB_GROUP = 1200,
  IDC_KIVCOMB_METHOD = 1209,
  IDC_KIVCOMB_ARITHMETIC = 1201,
  IDC_KIVCOMB_GEOMETRIC = 1202,
  IDC_KIVCOMB_NOTES = 1204,
  IDC_KIVCOMB_CREATE = 1199,
  IDC_KIVCOMB_CREATED = 1203,
  IDC_KIVCOMB_DONE = 1,
};

class CKivCombinationDlg : public platform::ui::Dialog {
 public:
  CKivCombinationDlg(const std::string& groupName, QWidget* owner);
  CKivCombiner& Combiner() { return combiner_; }
  // "Create": the barcode of the new slide, or "failed", goes to 1203.
  void CreateCombined();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }

 private:
  std::string groupName_;
  CKivCombiner combiner_;
};

// The library's one combination dialog: when none is open, one is made for
// the group and its slides, owned by owner; in every case it is shown.
CKivCombinationDlg* OpenKivCombination(const std::string& groupId, const std::string& groupName,
                                       const std::vector<int32_t>& slideIds, QWidget* owner);
// The open one; null when none is.
CKivCombinationDlg* OpenedKivCombination();

}  // namespace panelry
