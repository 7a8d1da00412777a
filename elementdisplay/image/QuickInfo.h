#pragma once
// The quick information window ("Quick View"): one element on five pages
// (element, gene, the two samples, the plate well), its Cy3 and Cy5 images,
// links to external databases for its gene and the dialog library's full
// dialogs. Its owners fill an element information record and hand it over;
// each page runs its own queries, with the record's ids bound.

#include <memory>
#include <string>
#include <vector>

#include "elementdisplay/image/DisplayWindow.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/grid/DataWidgets.h"

namespace image {

class QuickInfo : public platform::ui::Dialog {
 public:
  enum : int {
    kTabs = 1073,
    kCy3 = 1064,
    kCy5 = 1065,
    kGene = 1001,
    kLabel = 1015,
    kExpression = 1066,
    kDescription = 1016,
    kAccession = 1017,
    kDirection = 1011,
    kNotes = 1054,
    kLinks = 1041,
    kWeb = 1042,
    kPlateWell = 1024,
    kMoreInfo = platform::IDCANCEL,
    kGeneCaption = 1018,
    kDescriptionCaption = 1019,
    kAccessionCaption = 1021,
    kNotesCaption = 1022,
    kLabelCaption = 1023,
    kPlateWellCaption = 1043,
  };
  enum PageKind : int { kElementPage = 0, kGenePage = 1, kProbePage = 2, kPlateWellPage = 3 };

  QuickInfo();
  ~QuickInfo() override;

  // Creates the window on that page (0 .. 4); true once created.
  bool CreateOnTab(int page, QWidget* parent);
  void ShowElement(const SQuickInfo& record);
  void ShowGene(const SQuickInfo& record);
  void ShowProbe(const SQuickInfo& record, int probe);
  void ShowPlateWell(const SQuickInfo& record);
  void Refresh(const SQuickInfo& record);
  void SetImages(const SQuickInfo& record);

  int Kind() const { return kind_; }
  const SQuickInfo& Record() const { return record_; }
  CDisplayElementImage* Image(int channel) const { return channel == 1 ? cy3_ : cy5_; }
  // The link list's (id, type, name) rows.
  const std::vector<std::vector<std::string>>& Links() const { return links_; }
  // What "&Web..." opens for the link chosen now.
  std::string ChosenLinkUrl();

  // The element page's text of a record with its PCR state.
  static std::string ElementText(const SQuickInfo& record, const std::string& pcrState);
  // Plate barcode + " (" + row letter + ":" + column + ")", or empty.
  static std::string PlateWellText(const SQuickInfo& record);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void SelectPage(int page);
  void Push();
  void FillLinkList();
  platform::ui::CSSDBCombo* LinkCombo() const;
  void SelectLink(const std::string& id);
  bool GetSequenceID(const std::string& geneId);
  std::string ConstructSequence();
  void DirectionChosen();
  void OpenWeb();
  void MoreInfo();
  std::string GetPcrState(const std::string& plateId, const std::string& row, const std::string& column);

  int session_ = 0;
  int kind_ = kElementPage;
  std::string statusId_;
  int direction_ = 0;
  std::string sequenceId_;
  SQuickInfo record_;
  std::string probeId_;
  std::vector<std::vector<std::string>> links_;
  CDisplayElementImage* cy3_ = nullptr;
  CDisplayElementImage* cy5_ = nullptr;
  int firstPage_ = 0;
  // The texts of the controls.
  std::string gene_, label_, description_, accession_, notes_, plateWell_, expression_;
};

// A quick information window kept by an owner: made again once its window
// has been closed.
QuickInfo& EnsureQuickInfo(std::unique_ptr<QuickInfo>& held, int page, bool* created = nullptr);

}  // namespace image
