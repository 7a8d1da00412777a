/*
 * Moves values between a dialog's controls and the caller's variables, in the direction that save_
 * fixes for the whole exchange. Each transfer passes through Go, which refuses once failed_ is set
 * and otherwise records the control's id. The range and length checks take no id: they speak of
 * the control recorded last, so a check has to follow the transfer of its own value. Number texts
 * are parsed into a local variable first, so a refused text leaves the caller's variable as it
 * was.
 */
#include "platform/ui/DataExchange.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"

namespace platform::ui {

namespace {

// Strips spaces and tabs at both ends; inner blanks stay, so "1 2" later fails the digit test.
std::string Blankless(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A whole number with an optional sign and nothing else.
bool ParseLong(const std::string& text, long minimum, long maximum, long* value) {
  std::string t = Blankless(text);
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A lone sign has no digits: for "-" i is 1, the size of the text, and strtol would turn it into
  // 0.
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  // strtol sets errno on overflow but does not clear it on success. The overflow test matters when
  // maximum is LONG_MAX, since the clamped result would pass the range check.
  errno = 0;
  long v = std::strtol(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < minimum || v > maximum) return false;
  *value = v;
  return true;
}

bool ParseDouble(const std::string& text, double* value) {
  std::string t = Blankless(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  // The end pointer must reach the terminator: "1.5x" stops at the x and is refused.
  if (errno == ERANGE || !end || *end != '\0') return false;
  *value = v;
  return true;
}

std::string Number(double v) {
  char buf[64];
  // Fifteen significant digits hide binary rounding: 0.1 shows as 0.1 and 2.0 as 2.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Counts the bytes that start a UTF-8 character by skipping continuation bytes (binary 10xxxxxx):
// the two bytes C3 A9 count as one.
size_t CharacterCount(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string DataExchange::Caption() const {
  return dialog_.Title();
}

void DataExchange::PrepareControl(int id) {
  control_ = id;
}

bool DataExchange::Go(int id) {
  if (failed_) return false;
  PrepareControl(id);
  return true;
}

void DataExchange::Fail(const std::string& message) {
  if (failed_) return;
  platform::MessageBox(message, Caption(), MB_OK | MB_ICONEXCLAMATION);
  // Runs after the message box has closed, so the focus set here is not taken away by the box.
  Fail();
}

void DataExchange::Fail() {
  if (failed_) return;
  failed_ = true;
  // An id of 0 means that no control was recorded yet.
  if (control_ != 0 && dialog_.Item(control_)) {
    dialog_.FocusItem(control_);
    dialog_.SelectText(control_);
  }
}

bool DataExchange::Text(int id, std::string& value) {
  if (!Go(id)) return false;
  if (save_)
    value = dialog_.ItemText(id);
  else
    dialog_.SetItemText(id, value);
  return true;
}

bool DataExchange::Text(int id, long& value) {
  if (!Go(id)) return false;
  if (!save_) {
    dialog_.SetItemText(id, std::to_string(value));
    return true;
  }
  long v = 0;
  if (!ParseLong(dialog_.ItemText(id), LONG_MIN, LONG_MAX, &v)) {
    Fail("Please enter an integer.");
    return false;
  }
  value = v;
  return true;
}

bool DataExchange::Text(int id, int& value) {
  if (!Go(id)) return false;
  if (!save_) {
    dialog_.SetItemText(id, std::to_string(value));
    return true;
  }
  long v = 0;
  // The int limits make the cast below lossless where long is wider than int.
  if (!ParseLong(dialog_.ItemText(id), INT_MIN, INT_MAX, &v)) {
    Fail("Please enter an integer.");
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool DataExchange::Text(int id, double& value) {
  if (!Go(id)) return false;
  if (!save_) {
    dialog_.SetItemText(id, Number(value));
    return true;
  }
  double v = 0;
  if (!ParseDouble(dialog_.ItemText(id), &v)) {
    Fail("Please enter a number.");
    return false;
  }
  value = v;
  return true;
}

bool DataExchange::Check(int id, int& value) {
  if (!Go(id)) return false;
  if (save_)
    value = dialog_.IsItemChecked(id);
  else
    dialog_.CheckItem(id, value);
  return true;
}

bool DataExchange::Radio(int firstId, int& value) {
  if (!Go(firstId)) return false;
  for (auto& [ids, group] : dialog_.radioGroups_) {
    // A group is found by its first button's id; for another id the loop finds nothing and value
    // stays unchanged.
    if (ids.empty() || ids.front() != firstId) continue;
    if (save_) {
      value = -1;
      for (size_t i = 0; i < ids.size(); ++i)
        if (dialog_.IsItemChecked(ids[i])) value = static_cast<int>(i);
    } else {
      // Clears the other buttons too, so a value of -1 leaves the whole group clear.
      for (size_t i = 0; i < ids.size(); ++i) dialog_.CheckItem(ids[i], static_cast<int>(i) == value ? 1 : 0);
    }
    return true;
  }
  return true;
}

bool DataExchange::CBIndex(int id, int& index) {
  if (!Go(id)) return false;
  if (save_)
    index = dialog_.GetCurSel(id);
  else
    dialog_.SetCurSel(id, index);
  return true;
}

bool DataExchange::LBIndex(int id, int& index) {
  return CBIndex(id, index);
}

bool DataExchange::CBString(int id, std::string& value) {
  if (!Go(id)) return false;
  if (save_) {
    value = dialog_.ItemText(id);
    return true;
  }
  // The first item that begins with the value, without regard to case.
  QString v = QString::fromStdString(value);
  // List order decides, not the closest match: "ab" selects "Abc" if that stands before "ab".
  for (int i = 0; i < dialog_.GetCount(id); ++i) {
    if (QString::fromStdString(dialog_.GetString(id, i)).startsWith(v, Qt::CaseInsensitive)) {
      dialog_.SetCurSel(id, i);
      return true;
    }
  }
  // Without a match an editable combo box shows the value as typed text, while a drop-down list
  // keeps its selection.
  if (auto* c = dialog_.ItemAs<QComboBox>(id); c && c->isEditable()) c->setEditText(v);
  return true;
}

bool DataExchange::MaxChars(const std::string& value, int count) {
  if (failed_) return false;
  if (!save_) {
    dialog_.LimitText(control_, count);
    return true;
  }
  if (CharacterCount(value) > static_cast<size_t>(count)) {
    Fail("Enter no more than " + std::to_string(count) + " characters.");
    return false;
  }
  return true;
}

bool DataExchange::MinMax(long value, long minimum, long maximum) {
  if (failed_) return false;
  // Both limits are allowed values.
  if (save_ && (value < minimum || value > maximum)) {
    Fail("Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".");
    return false;
  }
  return true;
}

bool DataExchange::MinMax(int value, int minimum, int maximum) {
  return MinMax(static_cast<long>(value), static_cast<long>(minimum), static_cast<long>(maximum));
}

bool DataExchange::MinMax(double value, double minimum, double maximum) {
  if (failed_) return false;
  if (save_ && (value < minimum || value > maximum)) {
    Fail("Please enter a number between " + Number(minimum) + " and " + Number(maximum) + ".");
    return false;
  }
  return true;
}

}  // namespace platform::ui
