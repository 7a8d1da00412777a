#pragma once
// The library's module-wide state: the graph settings of the last
// InitializeGraphDisplay, the host callback, the message functions, and the
// functions of the element display and the gene hierarchy chooser, bound on
// first use so that neither library has to be present at load.

#include <functional>
#include <string>

#include "analysislib/Elements.h"
#include "graphing/Plotwell.h"

namespace plotwell {

struct GraphSettings {
  std::string dataSource, databases, user, password, dataRoot, connect;
  std::string select, from, where, order, condition;
  int graphMode = 1;
  long tableMask = 0;
  long elementDisplayOption = 0;
};

GraphSettings& Settings();
// The statement that the graph window runs.
std::string GraphStatement();

GraphCallbackProc HostCallback();
// "Arrabel" until the graph window starts, then "Data Visualization".
void SetMessageCaption(const std::string& caption);
// The warning box and the yes/no question (true for Yes), captioned as
// above; texts longer than 251 characters are shown whole.
void Warn(const std::string& text);
bool Ask(const std::string& text);
// printf-style formatting in the "C" numeric locale.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The element display's functions, looked up by name in the module (by
// default "Image"); each answers false while it is missing.
struct ElementDisplayCalls {
  bool OptimizeQuery(long mask, std::string& from, std::string& where);
  bool InitializeElementDisplay(const std::string& condition, long flags, long sort, long option);
  bool OptimizeElementDisplayQuery(long mask, long flags);
  bool ShowElementDisplay(int flags);
  // *ok receives the function's own answer.
  bool ElementSetToTempTable(const elements::ElementSet& keys, std::string& name, bool* ok);
  bool GetWebLinkURL(long geneId, long linkId, std::string& url);
  bool BrowseWeb(const std::string& url);
};
ElementDisplayCalls& ElementDisplay();
void SetElementDisplayModule(const std::string& module);
inline constexpr const char* kNoElementDisplay = "The element display is not installed.";

// The gene hierarchy chooser: the node id (0 none) with its label and name.
using GeneNodeChooser = std::function<long(std::string& label, std::string& name)>;
void SetGeneNodeChooser(GeneNodeChooser chooser);
long ChooseGeneNode(std::string& label, std::string& name);

}  // namespace plotwell
