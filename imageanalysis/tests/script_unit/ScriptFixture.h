/*
 * SetUp registers the commands, moves the process into an emptied folder and resets Modes with
 * unattended on, so relative file names in a script land in that folder. The working directory and
 * Modes belong to the whole process, so a derived fixture that overrides SetUp or TearDown has to
 * call these as well. Tests run a script with Eval, then read its text through Result or its files
 * through Lines.
 */
#pragma once
// The program's interpreter with its commands, evaluated from the tests in
// a private working folder.
#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"

namespace duroviv::script_test {

namespace fs = std::filesystem;

class Script : public testing::Test {
 protected:
  void SetUp() override {
    interp_ = ScriptInterpreter();
    RegisterScriptCommands(interp_);
    saved_ = fs::current_path();
    folder_ = platform::TempDirectory() / ("script-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
    Modes() = RunModes();
    Modes().unattended = true;
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted.
    fs::current_path(saved_);
    fs::remove_all(folder_);
    Modes() = RunModes();
  }
  int Eval(const std::string& script) { return Tcl_EvalEx(interp_, script.c_str(), -1, 0); }
  std::string Result() const { return Tcl_GetStringResult(interp_); }
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  Tcl_Interp* interp_ = nullptr;
  fs::path saved_, folder_;
};

}  // namespace duroviv::script_test
