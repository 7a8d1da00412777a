#pragma once
// The branch commands: each opens the objects picked in the list pane or
// the tree in another library's window, bound by name through the open
// calls, so that a library not installed says so instead of being linked.
// All take (selection text, window, list pane or none) and return int; the
// callers ignore the result.

#include <string>

class QWidget;

namespace navigator {

class CNavigatorPane;

int ArrayDesignInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int ArrayInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int ArrayGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int GeneInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int GeneGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlateInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlateGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlateStatus(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int SampleInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int SampleGroupInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlateSetInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int ProjectHierarchyInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int GeneHierarchyInformation(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlatesDisplay(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int ElementDisplay(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int GraphDisplay(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int LocationMap(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int QCReport(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int ArrayElementReport(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int PlateProcessing(const std::string& selection, QWidget* window, CNavigatorPane* pane);
int SampleProcessing(const std::string& selection, QWidget* window, CNavigatorPane* pane);

// Whether the text is a whole number (an optional minus and digits), the
// only form of an id that goes into a command's SQL.
bool IsNumericId(const std::string& text);
// The ids of a selection text ("12, 15, 20") that are whole numbers,
// joined by ", " again; anything else in it is dropped.
std::string NumericSelection(const std::string& selection);

}  // namespace navigator
