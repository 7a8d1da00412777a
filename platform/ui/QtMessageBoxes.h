#pragma once
// The windowed implementation of the message-box service.

namespace platform::ui {

// Installs Qt message boxes as the process's message-box service.
void InstallQtMessageBoxes();

// Numbers in SQL texts and files are written with the "C" numeric locale;
// called after the application object exists, since Qt resets the locale.
void ApplyNumericLocale();

}  // namespace platform::ui
