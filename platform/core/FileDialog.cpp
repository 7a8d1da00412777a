/*
 * File choosing is handed to one replaceable service for the whole process, and filter strings are
 * split into description and pattern pairs.
 */
#include "platform/core/FileDialog.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& ServiceMutex() {
  static std::mutex m;
  return m;
}

// Callers hold ServiceMutex while they use the returned reference.
std::shared_ptr<FileDialogService>& Installed() {
  static std::shared_ptr<FileDialogService> service;
  return service;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

bool ShowFileDialog(const FileDialogRequest& request, std::string* path) {
  std::shared_ptr<FileDialogService> service;
  {
    std::lock_guard lock(ServiceMutex());
    // The copied pointer keeps the service alive while its dialog is open, even if another is
    // installed meanwhile, and the lock is not held for that time.
    service = Installed();
  }
  if (!service) return false;
  std::string chosen;
  // The caller's path stays untouched when nothing is chosen.
  if (!service->Show(request, &chosen)) return false;
  if (path) *path = chosen;
  return true;
}

std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service) {
  std::lock_guard lock(ServiceMutex());
  // After the swap the parameter holds the previous service, which the caller can put back later.
  std::swap(Installed(), service);
  return service;
}

// "Text|*.txt; *.log||" splits into four parts and gives one entry, "Text" with "*.txt;*.log"; the
// empty third part ends the list.
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<FileFilterEntry> entries;
  // An empty description ends the list ("...||"); a description without its
  // pattern is dropped, as the system's own chooser does.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = Trimmed(parts[i]);
    if (description.empty()) break;
    std::string patterns;
    for (char c : parts[i + 1])
      if (c != ' ') patterns += c;
    if (patterns.empty()) continue;
    entries.push_back({description, patterns});
  }
  return entries;
}

}  // namespace platform
