#pragma once
// The gene dialogs: the modeless genes dialog (slot 0) and gene groups
// (slot 6), and the modal New Gene, gene source, web link, clone source,
// clone sequence and sequence transfer dialogs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/samples/Samples.h"

class QMenu;

namespace panelry {

class CGeneData;

// --- Conversions of the gene field grid ---

// An E value as stored: "%.2e" of the number in the C locale ("1.00e-02").
// Rows of the old system may carry a three-digit exponent ("1.00e-002"),
// which reads the same. A non-zero number, or a plain decimal (zero too),
// converts; false for text and for a zero written with an exponent.
bool FormatEValue(const std::string& text, std::string& out);
// A yes/no value: "yes" or "y" to "Y", "no" or "n" to "N", in any case;
// false for anything else.
bool YesNoValue(const std::string& text, std::string& out);
// Match type names: 1 "Exact", 2 "Homologous", 0 "Null".
std::string MatchTypeName(int code);

// The gene source's columns with their captions in the grids' row order:
// the gene source dialog edits all sixteen, the genes dialog shows them
// without the name.
struct GeneSourceField {
  const char* column;
  const char* caption;
};
inline constexpr GeneSourceField kGeneSourceFields[] = {
    {"Name", "Name"},
    {"SecondaryID", "Secondary ID"},
    {"Organism", "Organism"},
    {"Sex", "Sex"},
    {"Organ", "Organ"},
    {"Tissue", "Tissue"},
    {"Strain", "Strain"},
    {"Stage", "Stage"},
    {"CellLine", "Cell Line"},
    {"CellType", "Cell Type"},
    {"Host", "Host"},
    {"VectorName", "Vector Name"},
    {"VectorType", "Vector Type"},
    {"RstEnz1", "Restriction Enzyme 1"},
    {"RstEnz2", "Restriction Enzyme 2"},
    {"Notes", "Notes"},
};
inline constexpr int kGeneSourceFieldCount = 16;

// --- Launch routines of the gene dialogs ---

int LaunchGenesDialog(const std::string& geneIds);
int LaunchGeneGroupsDialog(const std::string& groupId);
// The New Gene dialog on the caller's record; the new id, or 0.
long LaunchNewGeneDialog(CGeneData& record, QWidget* parent);
// The gene source dialog for the gene; the gene's source id when it closed.
std::string LaunchGeneSourceDialog(const std::string& geneId, const std::string& sourceId, QWidget* parent);

// --- Clone sequences ---

enum : int {
  IDC_SEQ_GENE = 1001,
  IDC_SEQ_DIRECTION = 1002,
  IDC_SEQ_LENGTH = 1003,
  IDC_SEQ_DELETE = 1004,
  IDC_SEQ_PVALUE = 1005,
  IDC_SEQ_SEQUENCE = 1006,
  IDC_SEQ_NOTES = 1007,
  IDC_SEQ_WELLS = 1008,
  IDC_SEQ_APPLY = 1009,
  IDC_SEQ_CLOSE = 1010,
};

// The 3' and 5' sequences of one gene with their notes, and the wells that
// carry the gene. The sequence text lives in the sequence database in
// pieces of 2000 characters; a save or delete changes both databases in one
// transaction.
class CCloneSequencesDlg : public hostrel::CBaseDlg {
 public:
  explicit CCloneSequencesDlg(QWidget* parent = nullptr);
  void SetGene(const std::string& geneId, const std::string& geneName);

  int Direction() const { return direction_; }
  const std::string& SequenceId() const { return sequenceId_; }
  bool IsModified() const { return modified_; }
  hostrel::CDBQueryResults& Wells() { return *wells_; }
  // The commands as their controls run them; 1 saved or deleted.
  int SaveSequence();
  int DeleteSequence();
  void ChangeDirection(int direction);

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

 private:
  int LoadSequence();
  std::string ReadSequenceText(shared::CDatabase& db);
  bool WriteSequenceText(shared::CDatabase& db);
  void SetDeleteState();
  void SetModifiedFlag(bool modified);
  std::string DirectionText() const { return direction_ == 0 ? "3'" : "5'"; }

  int geneId_ = 0;
  std::string geneName_;
  int direction_ = 0;
  std::string sequenceId_;
  std::string caption_ = "Clone Sequences";
  bool modified_ = false, readOnly_ = true, mayEdit_ = false;
  int loading_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> wells_;
};

// --- New Gene ---

enum : int {
  IDC_NEWGENE_NAME = 1001,
  IDC_NEWGENE_CLONESRC = 1002,
  IDC_NEWGENE_CLONEID = 1003,
  IDC_NEWGENE_DESCRIPTION = 1004,
  IDC_NEWGENE_ACCESSION = 1005,
  IDC_NEWGENE_NOTES = 1006,
};

// Creates one gene through the caller's record; closes only once it was
// created, with its id.
class CNewGeneDlg : public platform::ui::Dialog {
 public:
  CNewGeneDlg(CGeneData& record, QWidget* parent = nullptr);
  long NewId() const { return newId_; }
  bool IsModified() const { return modified_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  CGeneData& record_;
  long newId_ = 0;
  bool modified_ = false;
  int loading_ = 0;
  std::string title_;
};

// --- Gene source ---

enum : int {
  IDC_GENESRC_SOURCE = 1001,
  IDC_GENESRC_SAVE = 1002,
  IDC_GENESRC_DELETE = 1003,
  IDC_GENESRC_NEW = 1004,
  IDC_GENESRC_GRID = 1005,
  IDC_GENESRC_ASSIGN = 1006,
  IDC_GENESRC_UNASSIGN = 1007,
  IDC_GENESRC_IMPORT = 1008,
};

// Keeps the gene sources and assigns one to the gene; answers the gene's
// source id as it is when the dialog closes.
class CGeneSourceDlg : public hostrel::CBaseDlg {
 public:
  CGeneSourceDlg(const std::string& geneId, const std::string& sourceId, QWidget* parent = nullptr);
  ~CGeneSourceDlg() override;

  const std::string& AssignedId() const { return assignedId_; }
  const std::string& SelectedId() const { return selectedId_; }
  bool IsModified() const { return modified_; }
  hostrel::CDBQueryResults& Sources() { return *sources_; }
  hostrel::CSSDBGrid* Grid() const;
  // The commands as their controls run them; true when done (or nothing to do).
  bool Save();
  void New();
  void Delete();
  bool Assign();
  void Unassign();
  void Import();
  void SelectSource(int row);
  void SetModified(int modified) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

 private:
  void LoadSource(const std::string& id);
  void ButtonRules();
  // false when a save that the user asked for failed.
  bool SavePrompt();
  void SelectInList(const std::string& id);

  std::string geneId_, assignedId_, selectedId_, geneTag_, sourceTag_;
  bool readOnly_ = true;
  bool modified_ = false;
  int loading_ = 0;
  std::string title_;
  std::unique_ptr<hostrel::CDBQueryResults> sources_;
};

// --- Sequence transfer ---

enum : int {
  IDC_SEQXFER_FILE = 1001,
  IDC_SEQXFER_LOCATION = 1002,
  IDC_SEQXFER_BROWSE = 1003,
  IDC_SEQXFER_TRANSFER = 1004,
};

// The name of a sequence export file: "AR", the month's three letters and
// the year's last two digits of a "MM/DD/YYYY" date, the number and ".seq";
// empty for a date without a month 1 to 12.
std::string SequenceExportFileName(const std::string& date, long number);

// Writes (mode 1) or reads (mode 2) a sequence transfer file through the
// sequence object, showing its events, and books each export. Importing
// needs "Edit Sequences". An export takes the first name whose file does not
// exist yet in the location.
class CSequenceTransferDlg : public hostrel::CBaseDlg {
 public:
  // today gives the server's date as "MM/DD/YYYY" (the database server's by default).
  CSequenceTransferDlg(int mode, QWidget* parent = nullptr, std::function<std::string()> today = {});
  ~CSequenceTransferDlg() override;

  const std::string& FileName() const { return fileName_; }
  const std::string& Location() const { return location_; }
  bool IsBusy() const { return busy_; }
  // The transfer as its button runs it: 1 done, 0 refused (may be tried
  // again), -1 failed.
  int Transfer();
  void Browse();
  // The last text the object reported.
  static std::string LastAction();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

 private:
  int LogSequenceTransfer();
  bool MakeFileName();
  void AfterTransfer(int result);
  int Fail(const std::string& message);

  int mode_;
  std::function<std::string()> today_;
  std::string caption_, fileName_, location_;
  bool busy_ = false;
  class Sink;
  Sink* sink_ = nullptr;
};

// --- Genes ---

enum : int {
  IDC_GENES_GENE = 1001,
  IDC_GENES_FIND = 1002,
  IDC_GENES_DELETE = 1003,
  IDC_GENES_NEW = 1004,
  IDC_GENES_NAME = 1005,
  IDC_GENES_SOURCE = 1006,
  IDC_GENES_SOURCE_BROWSE = 1007,
  IDC_GENES_FIELDS = 1008,
  IDC_GENES_SOURCE_FIELDS = 1009,
  IDC_GENES_DEFAULT_LINK = 1010,
  IDC_GENES_WEBLINK = 1011,
  IDC_GENES_SET_LINK = 1012,
  IDC_GENES_BROWSE_WEB = 1013,
  IDC_GENES_CLOSE = 1014,
  IDC_GENES_APPLY = 1015,
  IDC_GENES_IMPORT = 1016,
  IDC_GENES_GROUPS = 1017,
  IDC_GENES_HIERARCHY = 1018,
  IDC_GENES_SEQUENCE = 1019,
};

// The modeless genes dialog (slot 0): one gene at a time with all its
// columns in the gene field grid and its gene source's fields beside them,
// applied under the gene's change stamp. The gene list loads on a worker; a
// look-up of a gene not yet fetched waits for it with events served.
class CGenesDlg : public hostrel::CBaseDlg {
 public:
  CGenesDlg(const std::string& geneId, QWidget* frameWindow, long frameId);
  ~CGenesDlg() override;

  void ResetSelector(const std::string& selection) override;
  int Update() override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  const std::string& GeneId() const { return geneId_; }
  bool IsModified() const { return modified_ != 0; }
  bool IsReadOnly() const { return readOnly_; }
  hostrel::CDBQueryResults& GeneList() { return *genes_; }
  hostrel::CSSDBGrid* FieldGrid() const;
  hostrel::CSSDBGrid* SourceGrid() const;
  // The commands as their controls run them; Apply answers true when stored.
  bool Apply();
  void New();
  void Delete();
  void SetDefaultLink();
  void BrowseWeb();
  void GeneSource();
  void Sequence();
  void Close();
  // A gene of the list chosen as a click on its row does.
  void SelectGene(int row);
  // The choice of a drop-down of the field grid: its row's clone source or match type.
  void ChooseDropDown(int fieldRow, int item);
  // The right-button menu of a grid.
  void BuildGridMenu(QMenu& menu, bool sourceGrid);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override { Close(); }
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  long FindListRow(const std::string& value, int column = 0);
  // The gene whose name was typed into the gene box (Enter or leaving it).
  void FindTypedGene();
  void LoadGene(bool skipSource);
  void LoadGeneFields(shared::CDatabase& db);
  void LoadSourceFields(const std::string& sourceId);
  void ClearGrid(hostrel::CSSDBGrid* grid, int column);
  void ShowInSelector(long row, const std::string& name);
  void ShowDefaultLink();
  void EnableRules();
  void DeletedGeneRefresh();
  bool ClosePrompt();
  void RequeryGenes();
  std::string CloneSourceName(const std::string& id) const;
  std::string CloneSourceID(const std::string& name) const;

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> genes_, links_;
  std::string geneId_, name_, tag_, defaultLinkId_, sourceId_, sourceName_, cloneSourceId_, chosenLinkId_;
  int match3_ = -1, match5_ = -1;  // -1: no code
  int match3Row_ = 0, match5Row_ = 0;
  std::vector<std::string> cloneNames_, cloneIds_;
  // The value cell's lists of the clone source row and the two MatchType rows.
  hostrel::CSSDBDropDown* cloneList_ = nullptr;
  hostrel::CSSDBDropDown* match3List_ = nullptr;
  hostrel::CSSDBDropDown* match5List_ = nullptr;
  ledgerin::CTimestamp stamp_;
  long listRow_ = -1;
  int modified_ = 0;
  bool readOnly_ = true, mayCreate_ = false, mayImport_ = false, listDone_ = true, deletedShown_ = false;
  ArrivingRowWaits waits_;
  int loading_ = 0;
};

// --- Gene groups ---

enum : int {
  IDC_GENEGROUPS_WEBLINK = 1164,
  IDC_GENEGROUPS_IMPORT = 1165,
};
extern const GroupKind kGeneGroupKind;

// The groups dialog over genes (slot 6), with a gene list imported into
// the group and one default web link given to all its stored members.
class CGeneGroupsDlg : public CProbeGroupsDlg {
 public:
  CGeneGroupsDlg(const std::string& groupId, QWidget* frameWindow, long frameId);
  // The first load, run by the launcher once the frame is shown.
  void Refresh();
  // "Set &Web Link...": the question, the choice and the update.
  void WebLinkCommand();
  // Every stored member gets the link; 1, or 0 after the database box.
  int SetDefaultWebLink(const std::string& linkId);
  // "&Import...": pending edits applied first, then the import of a gene list.
  void ImportGroup();

 protected:
  void EnableControls() override;
};

// --- Gene group web link ---

enum : int {
  IDC_GGWEBLINK_LINK = 1041,
  IDC_GGWEBLINK_URL = 1165,
};

// Chooses one of the configured external database links as the default
// link of a group's genes; writes nothing itself.
class CGeneGroupWebLinkDlg : public platform::ui::Dialog {
 public:
  explicit CGeneGroupWebLinkDlg(QWidget* parent = nullptr);
  // The chosen link's id (text), after OK.
  const std::string& LinkId() const { return linkId_; }
  void OnSelectLink();

 protected:
  bool OnInitDialog() override;

 private:
  hostrel::CSSDBCombo* Combo() const;
  std::string linkId_;
};

// --- Clone sources ---

enum : int {
  IDC_CLONESRC_NEW = 1001,
  IDC_CLONESRC_DELETE = 1002,
  IDC_CLONESRC_NAME = 1003,
  IDC_CLONESRC_GRID = 1004,
  IDC_CLONESRC_APPLY = 1005,
  IDC_NEWCLONESRC_NAME = 1001,
};

// Lists, renames, creates and deletes the clone sources. Sources with an id
// below 0 are built in: only user 1 may rename or delete them.
class CCloneSourcesDlg : public hostrel::CBaseDlg {
 public:
  explicit CCloneSourcesDlg(QWidget* parent = nullptr);
  ~CCloneSourcesDlg() override;

  hostrel::CDBQueryResults& Sources() { return *sources_; }
  const std::string& CurrentId() const { return currentId_; }
  bool IsModified() const { return modified_; }
  // The commands as their controls run them; Apply answers true when the
  // dialog may go on (saved or nothing to save).
  bool Apply();
  void Delete();
  void New();
  // Makes a row current as a click on it does (the unsaved name offered first).
  void SelectRow(int row);

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

 private:
  hostrel::CSSDBGrid* Grid() const;
  void LoadRow(int row);
  void SetButtonStates();
  void SetModifiedFlag(bool modified);
  // 1 go on, 0 stop (a failed apply).
  int OfferToSave();
  bool IsEditable() const;

  std::string caption_ = "Clone Sources";
  std::unique_ptr<hostrel::CDBQueryResults> sources_;
  bool modified_ = false, readOnly_ = true;
  std::string currentId_, name_, loadedName_;
  int currentRow_ = -1;
  int loading_ = 0;
};

// Asks for the name of a new clone source, refusing an empty name and one of
// the given names in any case.
class CNewCloneSourceDlg : public platform::ui::Dialog {
 public:
  CNewCloneSourceDlg(std::vector<std::string> names, QWidget* parent = nullptr);
  std::string GetName() const { return name_; }

 protected:
  void OnOK() override;

 private:
  std::vector<std::string> names_;
  std::string name_;
};

}  // namespace panelry

namespace panelry {

// --- Gene cluster export options ---

// Control ids of the gene cluster export options dialog.
enum : int {
  IDC_CLUSTER_LOG = 1001,
  IDC_CLUSTER_LINEAR = 1002,
  IDC_CLUSTER_UNCHANGED = 1003,
};

// Asks how a gene cluster's expression values are normalized before the
// slides' gene cluster export writes them: 0 log transform (the choice it
// opens with), 1 linear transform, 2 unchanged. Modal; after OK the caller
// reads the choice, Cancel abandons the export.
class CGeneClusterExportDlg : public platform::ui::Dialog {
 public:
  explicit CGeneClusterExportDlg(QWidget* parent = nullptr);
  int Normalization() const { return normalization_; }

 protected:
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  int normalization_ = 0;
};

}  // namespace panelry
