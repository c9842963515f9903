#pragma once

#include <string>
#include <string_view>

namespace qv {

// Text is UTF-16 inside the program; UTF-8 only where the operating system is called.
//
// File names on Linux are bytes and need not be valid UTF-8. FromUtf8 keeps every byte that
// is not part of a valid sequence as the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), and
// ToUtf8 turns such a unit back into its byte, so ToUtf8(FromUtf8(bytes)) == bytes for any
// bytes: a song with such a name is listed, played and saved in playlist.qpl by its exact
// name. Any other lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// The text as the user sees it: kept bytes and other lone surrogates shown as U+FFFD.
std::u16string DisplayText(std::u16string_view text);

// Folds the letters A to Z to lower case and leaves every other unit as it is, as the
// handheld's file system and sort order did.
char16_t FoldAsciiCase(char16_t unit);

// Compares without regard to the case of A to Z; a prefix sorts before the longer text.
// Negative, zero or positive like strcmp.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// The folder part of a path: everything up to and including the last '/', or empty.
std::u16string FolderPart(std::u16string_view path);

// A folder as the program keeps it, ready for a file name to follow: path with a '/' added
// when it does not end with one. An empty path stays empty.
std::u16string AsFolder(std::u16string_view path);

// The file-name part of a path: everything after the last '/'.
std::u16string FileNamePart(std::u16string_view path);

// The text between the first two double quotes; empty when there are fewer than two.
std::u16string QuotedText(std::u16string_view text);

// True when text ends with lowerSuffix (for example ".sk2"), comparing A to Z without case.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view lowerSuffix);

}  // namespace qv
