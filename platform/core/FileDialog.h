#pragma once
// The file-open, file-save and folder choosers: one service, like the
// message boxes. The program installs the windowed implementation, the tests
// a responder; without either every chooser answers Cancel, so code without
// a screen never blocks on one.

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Chooser options keep the Windows values, since callers combine them as numbers.
enum : unsigned {
  OFN_READONLY = 0x1,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_HIDEREADONLY = 0x4,
  OFN_NOCHANGEDIR = 0x8,
  OFN_SHOWHELP = 0x10,
  OFN_NOVALIDATE = 0x100,
  OFN_ALLOWMULTISELECT = 0x200,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
  OFN_CREATEPROMPT = 0x2000,
  OFN_NOREADONLYRETURN = 0x8000,
};

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  // Pairs of description and pattern list separated by '|', ending with "||",
  // e.g. "Plate Files (*.pls)|*.pls|All Files (*.*)|*.*||". Patterns of one
  // entry are separated by ';'.
  std::string filter;
  // The extension added to a saved name typed without one; "txt", ".txt"
  // and "*.txt" mean the same.
  std::string defaultExtension;
  // The proposed file name; a pattern such as "*.plt" only filters the list.
  std::string fileName;
  std::string initialFolder;
  unsigned flags = 0;
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // Shows the chooser; true with the chosen path (a file, or a folder for
  // FileDialogKind::Folder) in *path, false when the user cancelled.
  virtual bool Show(const FileDialogRequest& request, std::string* path) = 0;
};

// Shows a chooser through the installed service; without one it answers Cancel.
bool ShowFileDialog(const FileDialogRequest& request, std::string* path);

// Installs a service and returns the one it replaces; nullptr restores the fallback.
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service);

// The name filters of a '|' separated filter text, in order: each entry's
// description and its patterns (split at ';', blanks removed).
struct FileFilterEntry {
  std::string description;
  std::string patterns;  // as written, e.g. "*.1;*.2"
};
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);

}  // namespace platform
