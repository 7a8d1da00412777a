// The gene groups dialog: the groups dialog's design over genes, with the
// import of a gene list into a group and a default web link for all of a
// group's genes.
#include <string>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {

// Everything the shared groups dialog needs to work over genes: CGeneGroupsDlg hands this table to
// CProbeGroupsDlg and adds only the two commands behind extraControls. The table, column and
// counter names must match the database, and memberCaptions names the memberColumns in the same
// order, so a column added to one needs its place in the other.
const GroupKind kGeneGroupKind{
    .word = "Gene",
    .lowerWord = "gene",
    .caption = "Gene Group",
    .groupTable = "tblGeneGroup",
    .groupIdColumn = "NumericID",
    .detailTable = "tblGeneGroupDtls",
    .detailGroupColumn = "GeneGroupID",
    .detailMemberColumn = "GeneID",
    .statsTable = "tblGeneGroupStats",
    .counter = "NumGeneGroups",
    .memberTable = "tblGene",
    .memberAlias = "Gene",
    .memberColumns = "Gene.NumericID, Gene.Name, Gene.cloneID, Gene.CloneSrcID, Gene.AccessionNum",
    .memberOrder = "Gene.Name",
    .memberCaptions = {"ID", "Name", "Clone ID", "Clone Source", "Accession Number"},
    .memberLookup = "SELECT NumericID, Name FROM &1.tblCloneSource",
    .findText = "&Find Genes",
    .countText = "Gene Count",
    .deletedText = "This gene group was deleted from the database.\nThe list of gene groups will be refreshed.",
    .addFirstText = "You must create a gene group before adding genes.",
    .stampFailText = "Gene Group update failed: Database access error updating timestamp.",
    .search = &seekwell::GeneSearchDialog,
    .copiesStoredMembers = true,
    .loadsAfterShow = true,
    .loadingText = "Retrieving Gene Groups...",
    .takenNameEndsCreate = true,
    .deleteShowsNextGroup = true,
    .viewClickOnlyOnChange = true,
    .viewMembersText = "View Gene Information...",
    .viewAvailableText = "View Gene Information...",
    .exportAvailableText = "Export Available Genes...",
    .view = &LaunchGenesDialog,
    .exportProposesName = true,
    .extraControls = {{IDC_GENEGROUPS_WEBLINK, platform::ui::ControlKind::PushButton, "Set &Web Link..."},
                      {IDC_GENEGROUPS_IMPORT, platform::ui::ControlKind::PushButton, "&Import..."}},
    .slot = hostrel::GeneGroupsSlot,
    .helpTopic = 8};

// The base builds both extra buttons from the kind's extraControls; only their commands are tied
// here, so an id must agree in both places.
CGeneGroupsDlg::CGeneGroupsDlg(const std::string& groupId, QWidget* frameWindow, long frameId)
    : CProbeGroupsDlg(groupId, frameWindow, frameId, kGeneGroupKind) {
  OnCommand(IDC_GENEGROUPS_WEBLINK, [this] { WebLinkCommand(); });
  OnCommand(IDC_GENEGROUPS_IMPORT, [this] { ImportGroup(); });
}

void CGeneGroupsDlg::Refresh() {
  LoadFirst();
}

// The base runs first and sets its own controls; the two gene buttons then follow the same
// IsEditable() answer.
void CGeneGroupsDlg::EnableControls() {
  CProbeGroupsDlg::EnableControls();
  EnableItem(IDC_GENEGROUPS_WEBLINK, IsEditable());
  EnableItem(IDC_GENEGROUPS_IMPORT, IsEditable());
}

void CGeneGroupsDlg::WebLinkCommand() {
  if (ConfirmGroupSave(groupName_, modified_, kind_.slot, kind_.word) == 1) ApplyChanges();
  // The row count is read only after the member query is done, since a count taken earlier could
  // be zero for a group that has genes.
  members_->WaitForDoneEvent();
  if (members_->NumRows() == 0) {
    shared::Info("You must add genes to this group\nbefore you can assign a default Web link.", kind_.caption);
    return;
  }
  CGeneGroupWebLinkDlg choice(this);
  // Cancel and an OK with no link chosen, as when the link list is empty, both end here with
  // nothing written.
  if (choice.DoModal() != platform::IDOK || choice.LinkId().empty()) return;
  SetDefaultWebLink(choice.LinkId());
}

// The link is a column of the gene itself, so a member that also belongs to other groups shows the
// new link there too, and its earlier link is replaced. Link "5" for group "12" sets DefaultLinkID
// = 5 on each gene that tblGeneGroupDtls lists under 12; both ids go in as numbers, not as text.
int CGeneGroupsDlg::SetDefaultWebLink(const std::string& linkId) {
  shared::CDatabase db;
  const std::string sql = "UPDATE &1.tblGene SET DefaultLinkID = " + std::to_string(LeadingId(linkId)) +
                          " WHERE NumericID IN (SELECT GeneID FROM &1.tblGeneGroupDtls  WHERE GeneGroupID = " +
                          std::to_string(LeadingId(groupId_)) + ")";
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) {
    shared::Error("Database Error: " + db.LastException().m_strError, kind_.caption);
    db.Close();
    return 0;
  }
  db.Close();
  return 1;
}

void CGeneGroupsDlg::ImportGroup() {
  // A failed apply stops the import. A nonzero answer from the import shows the group again; with
  // 0 the display is left as it stands.
  if (ApplyChanges() != 1) return;
  gathrin::DBInfo info = LibraryDbInfo();
  const std::string name = ItemText(IDC_GROUPS_NAME);
  if (gathrin::ImportGeneGroup(&info, groupId_.c_str(), name.c_str()) != 0) ShowGroup(true);
}

}  // namespace panelry
