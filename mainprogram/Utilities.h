#pragma once
// Small routines shared by the main program's modules.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Automation.h"

namespace tessaly {

// Delimited texts, one token per call; the position is kept between calls.
void GetNextToken(const std::string& source, const std::string& delimiter, std::optional<int> start = std::nullopt);
std::string GetToken();
bool TokenFound();

// The text cut at its first NUL character and trimmed of blanks.
std::string TrimNullString(const std::string& text);

void HourglassOn();
void HourglassOff();

bool IsLongNumber(const platform::automation::Variant& value);
bool IsIntegerNumber(const platform::automation::Variant& value);
bool IsSingleNumber(const platform::automation::Variant& value);

// A warning box with Yes and No; the answer is kept for AnswerWasYes.
void AskYesNo(const std::string& prompt);
bool AnswerWasYes();

bool FileExists(const std::string& path);

}  // namespace tessaly
