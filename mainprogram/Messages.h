#pragma once
// The main program's own messages: one OK box with the program's title, and
// a short history that keeps a text from being shown twice while
// suppression is on.
#include <optional>
#include <string>

#include "platform/core/Automation.h"

namespace tessaly {

// The program's title, the caption of its boxes.
std::string ProgramTitle();

// option: none, or a number whose bit value 1 asks for suppression of a
// repeated text (without icon); a text that is no number is refused.
void ShowMessage(const std::string& text, const std::optional<platform::automation::Variant>& option = std::nullopt);
void SetMessageSuppression(bool on);
// Keeps at most five texts; when full, the most recently added one goes.
void AddToHistory(const std::string& text);
bool IsInHistory(const std::string& text);
void ClearHistory();
void InitMessages();

}  // namespace tessaly
