#pragma once
// Looking into the box on screen from the calling process: what it shows,
// a press of its Cancel button and a picture of it. The tests use these to
// see the box program as a user sees it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace pausewin::probe {

struct BoxState {
  bool progress = false;
  bool visible = false;
  bool hasCancel = false;
  bool cancelEnabled = false;
  std::string text;                         // wait box: the text line; progress box: the message
  std::string caption;                      // the window caption
  int position = 0;                         // progress box
  int range = 0;                            // progress box
  std::string percent;                      // progress box
  int frame = -1;                           // wait box: the animation's current frame
  int repaints = 0;                         // repaints on request so far
  int x = 0, y = 0, width = 0, height = 0;  // the window's frame on the screen
};

// What the box shown now shows, once it has taken every request made before
// this call; nullopt when no box is shown or it does not answer in time.
std::optional<BoxState> QueryBox(std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Presses the Cancel button of the box shown with the mouse, inside the box
// program, as a user would; false when no box is shown.
bool PressCancel();

// Saves a PNG picture of the box shown; true once the file is written.
bool SaveBoxScreenshot(const std::filesystem::path& file, std::chrono::milliseconds timeout = std::chrono::seconds(15));

// The process id of the program showing the box; 0 when none is shown.
int BoxProgramId();

// How many windows the box program shows, once it has taken every request
// made before this call, whether a box is shown or not; nullopt when no
// program was started or it does not answer in time.
std::optional<int> ShownWindows(std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace pausewin::probe
