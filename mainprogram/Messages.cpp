/*
 * Shows texts in boxes under the program's title and decides whether a repeated one appears at
 * all. ShowMessage() looks a text up in the shared history before adding it, so a skipped text is
 * not stored twice. The history lasts until InitMessages() or switching suppression off empties
 * it.
 */
#include "mainprogram/Messages.h"

#include <vector>

#include "mainprogram/Utilities.h"
#include "platform/core/MessageBox.h"

namespace tessaly {
namespace {

constexpr size_t kHistorySize = 5;
bool suppression = false;
std::vector<std::string> history;

void Box(const std::string& text, unsigned icon) {
  platform::MessageBox(text, ProgramTitle(), platform::MB_OK | icon);
}

}  // namespace

std::string ProgramTitle() {
  return "Arrabel";
}

void ShowMessage(const std::string& text, const std::optional<platform::automation::Variant>& option) {
  if (!option) {
    if (suppression) {
      if (IsInHistory(text)) return;
      AddToHistory(text);
    }
    Box(text, platform::MB_ICONWARNING);
    return;
  }
  if (!IsLongNumber(*option)) {
    Box("Error displaying message: Illegal message option.", 0);
    return;
  }
  // An odd option uses the history even while suppression is off: 3 & 1 is 1, whereas 2 shows the
  // text each time.
  if ((option->ToInt32() & 1) == 0) {
    Box(text, platform::MB_ICONWARNING);
    return;
  }
  if (IsInHistory(text)) return;
  AddToHistory(text);
  Box(text, 0);
}

void SetMessageSuppression(bool on) {
  suppression = on;
  if (!on) ClearHistory();
}

void AddToHistory(const std::string& text) {
  if (history.size() >= kHistorySize) history.pop_back();
  history.push_back(text);
}

bool IsInHistory(const std::string& text) {
  for (const std::string& t : history) {
    if (t == text) return true;
  }
  return false;
}

void ClearHistory() {
  history.clear();
}

void InitMessages() {
  ClearHistory();
}

}  // namespace tessaly
