#pragma once
// A user answering the main program's logon form, for the tests that log on
// as a user does. Header only: the harness's library knows no main program.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>
#include <utility>

#include "mainprogram/Startup.h"
#include "testing/TestingUi.h"

namespace arrabel::testing {

// Types the entries into the logon form once run brings it up, and presses
// its OK with the mouse; the logon runs within the click, so a form still up
// after it was refused, and is cancelled so that run ends.
inline void TypeIntoLogonForm(const std::string& dataSource, const std::string& login, const std::string& password,
                              const std::function<void()>& run) {
  RunActingOnce(run, [&] {
    tessaly::LogonForm* form = tessaly::GetLogonForm();
    if (!form || !form->isVisible()) return false;
    for (auto [field, text] : {std::pair{form->txtServer, dataSource}, std::pair{form->txtUser, login},
                               std::pair{form->txtPassword, password}}) {
      ClearByKeys(*field);
      TypeInto(*field, text);
    }
    ClickOn(*form->cmdOK);
    if (form->isVisible()) {
      ADD_FAILURE() << "the logon of " << login << " at " << dataSource << " was refused";
      ClickOn(*form->cmdCancel);
    }
    return true;
  });
}

}  // namespace arrabel::testing
