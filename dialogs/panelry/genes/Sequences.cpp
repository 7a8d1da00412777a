// The clone sequences dialog. The text of a sequence is stored cleaned
// (white space removed, upper case) in consecutive pieces of 2000
// characters; the gene's hit row of the direction points at the sequence.
// The sequence rows and the hit row change in one transaction over the
// sequence and the customer databases, which share one server.
#include <QString>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Shows, edits and deletes the nucleotide text and notes of one gene, one direction at a time,
// beside a grid of its plate wells. SetGene supplies the gene before the dialog opens;
// LoadSequence then fills the fields for geneId_ and direction_, and again after ChangeDirection.
// sequenceId_ links the parts: empty means that nothing is stored for this direction, so
// SaveSequence creates a sequence, and otherwise it updates the one named. loading_ is a count
// that marks changes made by the dialog itself, and modified_ drives the Apply button and the
// questions about saving.
constexpr const char* kSequenceDb = "KIVSequence";
constexpr std::size_t kPieceLength = 2000;
constexpr int kSequenceLimit = 30000;
constexpr std::size_t kNotesLimit = 255;
constexpr int kSequencesHelp = 60;
constexpr int kSequenceGroup = 1100;

// Template 204.
const DialogTemplate kSequencesTemplate{
    "Clone Sequences",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Gene Name"},
     {IDC_SEQ_GENE, ControlKind::ReadOnlyEdit, ""},
     {kSequenceGroup, ControlKind::GroupBox, "Sequence"},
     {IDC_STATIC, ControlKind::Label, "Direction", 0, kSequenceGroup},
     {IDC_SEQ_DIRECTION, ControlKind::DropDownList, "", 0, kSequenceGroup},
     {IDC_STATIC, ControlKind::Label, "Length", 0, kSequenceGroup},
     {IDC_SEQ_LENGTH, ControlKind::ReadOnlyEdit, "", 0, kSequenceGroup},
     {IDC_SEQ_DELETE, ControlKind::PushButton, "&Delete", 0, kSequenceGroup},
     {IDC_SEQ_PVALUE, ControlKind::ReadOnlyEdit, "", platform::ui::Hidden, kSequenceGroup},
     {IDC_STATIC, ControlKind::Label, "Sequence", 0, kSequenceGroup},
     {IDC_SEQ_SEQUENCE, ControlKind::MultiLineEdit, "", 0, kSequenceGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kSequenceGroup},
     {IDC_SEQ_NOTES, ControlKind::MultiLineEdit, "", 0, kSequenceGroup},
     {IDC_STATIC, ControlKind::Label, "Plate Well Verification Status"},
     {IDC_SEQ_WELLS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_SEQ_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_SEQ_CLOSE, ControlKind::PushButton, "&Close"}}};

// Accepts the five letters in either case and the same four white space characters that Cleaned
// removes. The two must stay in step: a space character allowed here but not removed there would
// be stored as part of the sequence.
bool IsSequenceCharacter(char c) {
  switch (c) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'N':
    case 'a':
    case 'c':
    case 'g':
    case 't':
    case 'n':
    case '\n':
    case '\t':
    case ' ':
    case '\r':
      return true;
    default:
      return false;
  }
}

// Turns "ac gt" followed by a line break into "ACGT". The cast to unsigned char is needed because
// toupper is undefined for negative values.
std::string Cleaned(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n' && c != ' ' && c != '\t' && c != '\r')
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Seq(const std::string& sql) {
  return shared::FormatSQL(sql, kSequenceDb);
}
std::string Cust(const std::string& sql) {
  return shared::FormatSQL(sql, Config().database);
}

}  // namespace

CCloneSequencesDlg::CCloneSequencesDlg(QWidget* parent)
    : CBaseDlg(kSequencesTemplate, parent), wells_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_SEQ_APPLY, [this] { SaveSequence(); });
  OnCommand(IDC_SEQ_DELETE, [this] { DeleteSequence(); });
  OnCommand(IDC_SEQ_CLOSE, [this] { OnCancel(); });
  OnChange(IDC_SEQ_DIRECTION, [this] {
    // The guard keeps the selection set in OnInitDialog and ChangeDirection from starting another
    // change of direction.
    if (!loading_) ChangeDirection(GetCurSel(IDC_SEQ_DIRECTION));
  });
  for (int edit : {IDC_SEQ_SEQUENCE, IDC_SEQ_NOTES})
    OnChange(edit, [this, edit] {
      if (loading_) return;
      SetModifiedFlag(true);
      if (edit == IDC_SEQ_SEQUENCE &&
          static_cast<int>(records::Characters(ItemText(IDC_SEQ_SEQUENCE))) >= kSequenceLimit)
        shared::Warning(std::string("This sequence exceeds the maximum length allowed for the\n") +
                            "edit field (30,000 characters) and has been truncated.",
                        caption_.c_str());
    });
  SetHelpContext(kSequencesHelp, &HelpFile);
}

void CCloneSequencesDlg::SetGene(const std::string& geneId, const std::string& geneName) {
  // Text without a leading number gives 0. A negative ID is kept, and OnInitDialog then makes the
  // texts read-only.
  geneId_ = static_cast<int>(std::strtol(geneId.c_str(), nullptr, 10));
  geneName_ = geneName;
}

bool CCloneSequencesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // A count and not a flag, because LoadSequence raises it again inside this method: it goes 1, 2,
  // 1 and back to 0. A flag would be cleared by the inner call while the set-up is still running.
  ++loading_;
  // Column 3, counted from 0, is the StatusID of the well query below; the lookup query pairs such
  // IDs with their names.
  wells_->SetLookup(3, Cust("select NumericId, Name from &1.tblValidationStatus"));
  caption_ = Title().empty() ? caption_ : Title();
  AddString(IDC_SEQ_DIRECTION, "3'");
  AddString(IDC_SEQ_DIRECTION, "5'");
  SetCurSel(IDC_SEQ_DIRECTION, 0);
  direction_ = 0;
  SetItemText(IDC_SEQ_GENE, geneName_);
  LimitText(IDC_SEQ_SEQUENCE, kSequenceLimit);
  if (hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_SEQ_WELLS)) {
    for (const char* caption : {"Plate Barcode", "Row", "Column", "Verification Status"})
      hostrel::AddColumn(grid, caption, 1, -1, -1);
    for (int column = 0; column < 4; ++column) hostrel::LockGridColumn(grid, column, 1);
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *wells_);
  }
  {
    ledgerin::GlobalConnectionUse global;
    // Both tests lean to the strict side: any answer but 1 makes the dialog read-only or withholds
    // editing.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
    mayEdit_ = ledgerin::VerifyPrivilege(Config().userId, "Edit Sequences") == 1;
  }
  if (geneId_ < 0 || readOnly_ || !mayEdit_) {
    SetItemReadOnly(IDC_SEQ_SEQUENCE, true);
    SetItemReadOnly(IDC_SEQ_NOTES, true);
    EnableItem(IDC_SEQ_DELETE, false);
  }
  SetModifiedFlag(false);
  LoadSequence();
  // Started without waiting for the rows, so the dialog can appear at once; OnCancel has to stop
  // it. The (+) marks make the validation table optional, so a well without a validation row is
  // still listed, with no status.
  wells_->ASyncOpen(Config().database,
                    "SELECT p.Barcode, PlateRow, PlateCol, wv.StatusID FROM &1.tblPlate p, &1.tblWell w, "
                    "&1.tblWellValidation wv WHERE p.NumericID = w.PlateID AND wv.PlateID (+)= w.PlateID AND "
                    "wv.WellID (+)= w.WellID AND GeneID = " +
                        std::to_string(geneId_) + " ORDER BY w.PlateID DESC ",
                    ItemAs<hostrel::CSSDBGrid>(IDC_SEQ_WELLS));
  --loading_;
  return true;
}

void CCloneSequencesDlg::SetModifiedFlag(bool modified) {
  // The flag and the Apply button change together here, so other methods should not set modified_
  // directly.
  modified_ = modified;
  EnableItem(IDC_SEQ_APPLY, modified);
}

void CCloneSequencesDlg::SetDeleteState() {
  // Asks for a stored sequence as well as the right to edit, so it must be called again whenever
  // sequenceId_ changes.
  EnableItem(IDC_SEQ_DELETE, !sequenceId_.empty() && geneId_ >= 0 && !readOnly_ && mayEdit_);
}

// Joins the stored pieces in the order of StringIndex. The ORDER BY is essential, since a database
// may return rows in any order without it.
std::string CCloneSequencesDlg::ReadSequenceText(shared::CDatabase& db) {
  shared::CRecordset rs(&db);
  std::string text;
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Seq("SELECT SequenceID, StringIndex, StringText FROM &1.tblSeqString WHERE SequenceID = " +
                   std::to_string(LeadingId(sequenceId_)) + " ORDER BY StringIndex"),
               shared::CRecordset::readOnly))
    return text;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string piece;
    rs.GetFieldValue(short{2}, piece);
    text += piece;
  }
  return text;
}

// Empties the fields and sequenceId_ first, so nothing of the previous direction remains if no row
// is found or the query fails. Returns 1 when a sequence was found and otherwise 0. It leaves
// modified_ alone; callers clear that beforehand.
int CCloneSequencesDlg::LoadSequence() {
  ++loading_;
  SetItemText(IDC_SEQ_PVALUE, "");
  SetItemText(IDC_SEQ_LENGTH, "");
  SetItemText(IDC_SEQ_NOTES, "");
  sequenceId_.clear();
  int found = 0;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    shared::CRecordset rs(&db);
    // The hit row leads to the sequence. After a deletion its SequenceID is NULL, which matches no
    // NumericID, so the direction loads as empty.
    const std::string sql = shared::FormatSQL(
        "SELECT Sequence.PValue, Sequence.NumericID, Sequence.Notes FROM &1.tblSequence Sequence, &2.tblSequenceHit "
        "SequenceHit  WHERE SequenceHit.Type = " +
            std::to_string(direction_) + " AND SequenceHit.GeneID = " + std::to_string(geneId_) +
            " AND SequenceHit.SequenceID = Sequence.NumericID",
        std::string(kSequenceDb) + "," + Config().database);
    if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      if (!rs.IsEOF()) {
        std::string pValue, id, notes;
        rs.GetFieldValue(short{0}, pValue);
        rs.GetFieldValue(short{1}, id);
        rs.GetFieldValue(short{2}, notes);
        pValue = Trimmed(pValue);
        // An empty value stays empty and is not shown as "0.00"; a stored 0.0456 appears as
        // "0.05".
        if (!pValue.empty()) {
          char shown[64];
          std::snprintf(shown, sizeof shown, "%.2f", std::strtod(pValue.c_str(), nullptr));
          pValue = shown;
        }
        SetItemText(IDC_SEQ_PVALUE, pValue);
        sequenceId_ = Trimmed(id);
        SetItemText(IDC_SEQ_NOTES, Trimmed(notes));
      }
      // The first recordset is finished with before ReadSequenceText opens another on the same
      // connection.
      rs.Close();
      if (!sequenceId_.empty()) {
        const std::string text = ReadSequenceText(db);
        SetItemText(IDC_SEQ_SEQUENCE, text);
        SetItemText(IDC_SEQ_LENGTH, std::to_string(text.size()));
        found = 1;
      }
    } else {
      shared::Error("Database Error: " + rs.LastException().m_strError);
    }
    db.Close();
  } else {
    shared::Error("Database Error: " + db.LastException().m_strError);
  }
  if (sequenceId_.empty()) {
    EnableItem(IDC_SEQ_DELETE, false);
    SetItemText(IDC_SEQ_SEQUENCE, "");
  } else {
    SetDeleteState();
  }
  --loading_;
  return found;
}

// Replaces all stored pieces of the sequence with the text now in the field. It needs sequenceId_
// to be set and the caller's transaction to be open: the old pieces are deleted first, and only a
// rollback brings them back if an insert fails.
bool CCloneSequencesDlg::WriteSequenceText(shared::CDatabase& db) {
  const int id = LeadingId(sequenceId_);
  if (!db.ExecuteSQL(Seq("DELETE from &1.tblSeqString WHERE SequenceID = " + std::to_string(id)))) return false;
  const std::string text = Cleaned(ItemText(IDC_SEQ_SEQUENCE));
  ++loading_;
  // Shows the text as it is stored, with the length to match. The raised loading_ keeps this from
  // counting as an edit by the user.
  SetItemText(IDC_SEQ_SEQUENCE, text);
  SetItemText(IDC_SEQ_LENGTH, std::to_string(text.size()));
  --loading_;
  // A length that is a multiple of the piece (the empty text too) ends with an empty piece.
  const std::size_t pieces = text.size() / kPieceLength + 1;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    // The start never lies beyond the end of the text, where substr would throw. For 4000
    // characters the third piece starts at 4000 and is simply empty.
    std::string part = text.substr(std::min(text.size(), piece * kPieceLength), kPieceLength);
    shared::PreProcess(part);
    char head[128];
    std::snprintf(head, sizeof head,
                  "INSERT INTO &1.tblSeqString (SequenceID, StringIndex, StringText) VALUES ( %d, %d, '", id,
                  static_cast<int>(piece + 1));
    if (!db.ExecuteSQL(Seq(head + part + "')"))) return false;
  }
  return true;
}

// Checks notes and text before the database is opened, then writes the sequence row, its pieces
// and, for a new sequence, the hit row. Returns 1 after the commit and 0 when the user declines or
// something fails; modified_ is cleared only on success.
int CCloneSequencesDlg::SaveSequence() {
  platform::WaitCursor wait;
  std::string notes = ItemText(IDC_SEQ_NOTES);
  if (records::Characters(notes) > kNotesLimit) {
    const std::string question = "The maximum length of Notes is 255 characters.\nThe note specified has " +
                                 std::to_string(records::Characters(notes)) + " characters.\n" +
                                 "If saved, the extra characters will be truncated.\n\nContinue to save?";
    if (shared::YesNo(question, caption_.c_str()) != platform::IDYES) return 0;
    notes = QString::fromStdString(notes).left(static_cast<int>(kNotesLimit)).toStdString();
    ++loading_;
    SetItemText(IDC_SEQ_NOTES, notes);
    --loading_;
  }
  for (char c : ItemText(IDC_SEQ_SEQUENCE))
    if (!IsSequenceCharacter(c)) {
      shared::Info(
          std::string("There are illegal characters in the sequence.\n") +
              "Please ensure that only ACTGN characters are used\n(white space is allowed but will be removed)",
          "Error");
      return 0;
    }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    return 0;
  }
  db.SetQueryTimeout(300);
  auto fail = [&db] {
    // The text is taken before the rollback and the close, so that the message tells of the
    // statement that failed.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text);
    return 0;
  };
  if (!db.BeginTrans()) return fail();
  const std::string direction = shared::TickDelimString(DirectionText());
  const std::string quotedNotes = shared::TickDelimString(Trimmed(notes));
  // Remembered now because sequenceId_ is filled in below, and a failed commit must still know
  // whether to empty it again.
  const bool created = sequenceId_.empty();
  if (created) {
    const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSequences", 1, kSequenceDb);
    if (id == 0) {
      db.Rollback();
      db.Close();
      shared::Error("Error creating sequence.", caption_.c_str());
      return 0;
    }
    sequenceId_ = std::to_string(id);
    auto undo = [this, &fail] {
      // The rollback removes the new row, so its ID must go too. If it stayed, the next save would
      // try to update a sequence that does not exist.
      sequenceId_.clear();
      return fail();
    };
    if (!db.ExecuteSQL(Seq("INSERT INTO &1.tblSequence (NumericID, Direction, Notes, Tag) VALUES (" + sequenceId_ +
                           ", " + direction + ", " + quotedNotes + ", 0)")))
      return undo();
    if (!WriteSequenceText(db)) return undo();
    char condition[96];
    std::snprintf(condition, sizeof condition, " GeneId = %d AND Type = %d ", geneId_, direction_);
    const long hits = ledgerin::RecordCount(db, Config().database, "tblSequenceHit", condition);
    if (hits < 0) {
      sequenceId_.clear();
      db.Rollback();
      db.Close();
      return 0;
    }
    char sql[160];
    // A hit row can exist without a sequence, as DeleteSequence keeps the row and sets its
    // SequenceID to NULL. Such a row is updated; a new one is inserted only when the gene has none
    // for this direction.
    if (hits > 0)
      std::snprintf(sql, sizeof sql, " UPDATE &1.tblSequenceHit SET SequenceID = %ld WHere GeneId = %d AND Type = %d ",
                    id, geneId_, direction_);
    else
      std::snprintf(sql, sizeof sql,
                    "INSERT INTO &1.tblSequenceHit ( GeneID, Type, SequenceID ) VALUES ( %d, %d, %ld ) ", geneId_,
                    direction_, id);
    if (!db.ExecuteSQL(Cust(sql))) return undo();
  } else {
    if (!db.ExecuteSQL(Seq("UPDATE &1.tblSequence SET Notes = " + quotedNotes +
                           " WHERE NumericID = " + std::to_string(LeadingId(sequenceId_)))))
      return fail();
    if (!WriteSequenceText(db)) return fail();
  }
  // A failed commit is handled like a failed statement, and a sequence created in this call is
  // forgotten again.
  if (!db.CommitTrans()) {
    if (created) sequenceId_.clear();
    return fail();
  }
  db.Close();
  SetDeleteState();
  SetModifiedFlag(false);
  return 1;
}

int CCloneSequencesDlg::DeleteSequence() {
  if (sequenceId_.empty()) return 0;
  if (shared::YesNo("Are you sure you want to delete the " + DirectionText() + " sequence of gene: " + geneName_ + "?",
                    caption_.c_str()) != platform::IDYES)
    return 0;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    return 0;
  }
  db.SetQueryTimeout(300);
  const std::string id = std::to_string(LeadingId(sequenceId_));
  // The && chain stops at the first failure, so the commit is reached only when every statement
  // has succeeded. Pieces go first, then the sequence row, and last the hit row is detached and
  // kept for SaveSequence to use again.
  const bool done =
      db.BeginTrans() && db.ExecuteSQL(Seq("DELETE from &1.tblSeqString WHERE SequenceID = " + id)) &&
      db.ExecuteSQL(Seq("DELETE from &1.tblSequence WHERE NumericID = " + id +
                        " AND Direction = " + shared::TickDelimString(DirectionText()))) &&
      db.ExecuteSQL(Cust("UPDATE &1.tblSequenceHit SET SequenceID = NULL  WHERE Type = " + std::to_string(direction_) +
                         " AND GeneID = " + std::to_string(geneId_))) &&
      db.CommitTrans();
  if (!done) {
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text);
    return 0;
  }
  db.Close();
  // Cleared only after the commit; on failure the dialog still refers to the stored sequence. With
  // the ID empty, the next save creates a new one.
  sequenceId_.clear();
  ++loading_;
  for (int item : {IDC_SEQ_LENGTH, IDC_SEQ_PVALUE, IDC_SEQ_NOTES, IDC_SEQ_SEQUENCE}) SetItemText(item, "");
  --loading_;
  SetModifiedFlag(false);
  SetDeleteState();
  return 1;
}

void CCloneSequencesDlg::ChangeDirection(int direction) {
  // Ignores a missing selection, which comes as a negative index, and a choice of the current
  // direction, which would reload the fields over unsaved edits.
  if (direction < 0 || direction > 1 || direction == direction_) return;
  if (modified_ && shared::YesNo("The sequence information has been changed.\nDo you want to save these changes?",
                                 caption_.c_str()) == platform::IDYES)
    SaveSequence();
  SetModifiedFlag(false);
  direction_ = direction;
  ++loading_;
  SetCurSel(IDC_SEQ_DIRECTION, direction);
  --loading_;
  LoadSequence();
}

void CCloneSequencesDlg::OnCancel() {
  if (modified_ && shared::YesNo("The sequence information has been changed.\nDo you want to save these changes?",
                                 caption_.c_str()) == platform::IDYES)
    SaveSequence();
  // The well query may still be running with the grid as its target, so it is cancelled and waited
  // for before the dialog ends.
  wells_->Cancel();
  wells_->WaitForDoneEvent();
  EndDialog(platform::IDOK);
}

}  // namespace panelry
