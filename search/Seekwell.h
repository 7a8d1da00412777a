#pragma once
// Seekwell: the modal object searches that the object dialogs, the trees and
// the plate-set window call to find slides, genes, samples, plates, groups
// and gene-tree nodes and hand them back, and the assignment of a gene to a
// plate well.
//
// Each search runs modally and hands its outcome back one of two ways:
//  - chooser: the export returns the picked object's NumericID (0 for none);
//  - multiple selection: the caller passes its own result grid and/or query
//    cache; every Apply appends the selected rows to them and tells the
//    caller dialog (the parent, a hostrel::CBaseDlg) that its data changed.
//
// The parent window may be null. Nothing here throws.

#include <string>

#include "dialogmanager/Hostrel.h"

class QWidget;

namespace seekwell {

using hostrel::CDBQueryResults;
using hostrel::CSSDBGrid;

// Slides. Grid or cache given: multiple selection, the dialog's result;
// both null: the chosen slide id, 0 when none or cancelled.
long KivSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache);
// Samples, as slides.
long ProbeSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache);
// Plates, as slides; allowDuplicates is handed on in multiple selection only.
long PlateSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache, bool allowDuplicates);
// Plate sets: a grid alone selects multiple selection (a cache without a
// grid runs the chooser); the chooser gives the selected plate-set id.
long PlateSetSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache);
// Genes, as slides.
long GeneSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache);
// The gene of one plate well: the chosen gene id, or 0.
long GeneAssignmentDialog(std::string plateId, std::string wellId, std::string wellLabel, std::string currentGeneId,
                          std::string currentGeneName);
// Whole groups of one kind ("Gene Group" or "KIV Group") copied into the
// caller's grid (and its cache); 1 after OK, 2 after Cancel.
long GroupSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache, std::string groupKind);
// A gene-tree node: both outputs 0 first; after OK the node's tree id and
// node id and 1, after Cancel 0.
int GeneNodeSearchDialog(int* treeId, int* nodeId);

// --- Help ---

// The library's help file: the installation's directory followed by
// "\Arrabel.hlp" (empty when the directory is not known).
std::string HelpFile();
// Shows a topic of the help file through the platform's help viewer
// (platform/ui/Help.h).
void ShowHelpTopic(int topic);

}  // namespace seekwell
