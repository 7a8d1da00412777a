#pragma once
// Small routines shared by the main program's modules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Automation.h"

namespace tessaly {

// Delimited texts, one token per call; the position is kept between calls.
void GetNextToken(const std::string& source, const std::string& delimiter, std::optional<int> start = std::nullopt);
std::string GetToken();
bool TokenFound();
// The found flag as a Boolean variant.
platform::automation::Variant GetTokenFound();

// Element i-1 of bytes becomes the code of the text's i-th character (0
// past its end) for i up to count and within the array; the rest is untouched.
void StringToBytes(const std::string& text, std::int16_t count, std::vector<std::uint8_t>& bytes);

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

// A file or directory at the path; an error of the file system other than
// not-found shows "Error checking for file existence: " with its description.
bool FileExists(const std::string& path);

}  // namespace tessaly
