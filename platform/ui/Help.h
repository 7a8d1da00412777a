#pragma once
// Help topics. The system's help file ("Arrabel.hlp") has no viewer on
// Linux; a topic is shown as the page "<topic>.html" in the folder named like
// the help file without ".hlp" (topic kHelpContents: "index.html") by the
// desktop's opener; without such a page a box says "No help is installed for
// this topic.". A program or a test may install a viewer of its own; there
// is one for the whole process.
#include <string>

namespace platform::ui {

inline constexpr int kHelpContents = 0;  // the contents and index page
inline constexpr const char* kNoHelpText = "No help is installed for this topic.";

using HelpViewer = void (*)(const std::string& helpFile, int topic);
// Installs a viewer (null: the page opener) and returns the one it replaces.
HelpViewer SetHelpViewer(HelpViewer viewer);
void ShowHelpTopic(const std::string& helpFile, int topic);

}  // namespace platform::ui
