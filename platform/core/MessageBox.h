#pragma once
// The message-box service: one call for every box the system shows.
// The program installs the windowed implementation, the tests a responder;
// without either the text goes to standard error and the default button
// answers.

#include <memory>
#include <string>

namespace platform {

// Styles and answers keep the Windows values, since callers combine and
// compare them as numbers.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box and returns the button pressed (IDOK, IDYES, ...).
  virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// The buttons of a style, in order, and the one that answers by default.
int DefaultButton(unsigned style);

// Shows a box through the installed service (or the standard-error fallback).
int MessageBox(const std::string& text, const std::string& caption, unsigned style = MB_OK);

// Installs a service and returns the one it replaces; nullptr restores the fallback.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);

}  // namespace platform
