#pragma once
// Data exchange between a dialog's members and its controls, with the
// framework's own checks (numbers, number ranges, maximum length).
//
// In DoDataExchange each call moves one member: to its control when the
// dialog shows its members, from it when it saves them. A check that fails
// while saving shows its message (caption: the dialog's title), puts the
// focus back on the control and fails the exchange; every later call of the
// same exchange then does nothing and returns false.

#include <string>

namespace platform::ui {

class Dialog;

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saveAndValidate) : dialog_(dialog), save_(saveAndValidate) {}

  bool SaveAndValidate() const { return save_; }
  bool Failed() const { return failed_; }
  Dialog& GetDialog() const { return dialog_; }
  // The title of the dialog window, the caption of the exchange's messages.
  std::string Caption() const;

  // Makes id the control that the following checks speak of.
  void PrepareControl(int id);
  int Control() const { return control_; }

  // The text of an edit, combo box or label.
  bool Text(int id, std::string& value);
  // A whole number; saving refuses anything else with "Please enter an integer.".
  bool Text(int id, int& value);
  bool Text(int id, long& value);
  // A number; saving refuses anything else with "Please enter a number.".
  bool Text(int id, double& value);
  // 0, 1 or 2 for a check box.
  bool Check(int id, int& value);
  // The index of the checked button in the radio group that begins with firstId, or -1.
  bool Radio(int firstId, int& value);
  // The selected index of a combo or list box (-1: none).
  bool CBIndex(int id, int& index);
  bool LBIndex(int id, int& index);
  // The text of a combo box: saving reads its text, showing selects the
  // first item that begins with the value (or sets the edit's text).
  bool CBString(int id, std::string& value);

  // Checks of the value just exchanged (they act only while saving).
  // Showing limits the edit to count characters.
  bool MaxChars(const std::string& value, int count);
  bool MinMax(int value, int minimum, int maximum);
  bool MinMax(long value, long minimum, long maximum);
  bool MinMax(double value, double minimum, double maximum);

  // Fails the exchange with the message shown as a warning box.
  void Fail(const std::string& message);
  // Fails the exchange silently (the caller has shown its own message).
  void Fail();

 private:
  bool Go(int id);

  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
  int control_ = 0;
};

}  // namespace platform::ui
