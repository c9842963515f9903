/*
 * Converts between UTF-8 and UTF-16 and supplies small path, quoting and case-folding helpers.
 * FromUtf8 and FromUtf8Strict share DecodeUtf8At, which reports a bad sequence without consuming
 * it: the first then keeps one byte as an escape and goes on, the second gives up. ToUtf8 reverses
 * those escapes, so the escape range and the decoder's refusal of surrogates must stay in step.
 * The functions share no state and can be called in any order.
 */
#include "platform/Text.h"
#include "platform/TextStrict.h"

#include <algorithm>

namespace qv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte that is not part of valid UTF-8 is kept as the lone low surrogate U+DC00 + byte
// (U+DC80..U+DCFF), so that names in other encodings survive the trip through UTF-16.
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char16_t kPathSeparator = u'/';
constexpr char16_t kQuote = u'"';

// The range of cp selects the length, and cp is not checked here, so ToUtf8 replaces lone
// surrogates first. For example U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which gives
    // D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsEscapedByte(char32_t unit) {
  return unit >= kEscapeFirst && unit <= kEscapeLast;
}

// Decodes one UTF-8 sequence at text[i], advancing i past it; rejects overlong forms and
// surrogates. An invalid sequence gives kInvalid and leaves i on its first byte.
char32_t DecodeUtf8At(std::string_view text, size_t& i) {
  const size_t start = i;
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) {
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte or a lead of F8 to FF ends here; i goes back so that the caller
    // can still read the byte.
    i = start;
    return kInvalid;
  }
  for (int k = 0; k < extra; ++k) {
    // A sequence cut short gives back the bytes it had taken. For E2 82 41, FromUtf8 keeps E2,
    // tries again at 82 and keeps that too, then decodes 41 as 'A'.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      i = start;
      return kInvalid;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  // minimum catches overlong forms: C0 80 decodes to 0, below 0x80. Surrogates must fail as well,
  // since ED B2 80 would become U+DC80 and ToUtf8 would write the single byte 80 for it.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i = start;
    return kInvalid;
  }
  return cp;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is consumed with its pair. Otherwise U+10080 (D800 DC80) would have its
      // second unit taken for a kept byte 80.
      ++i;
    } else if (IsEscapedByte(unit)) {
      out.push_back(static_cast<char>(unit - kEscapeBase));
      continue;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // Reached only after the escape test, because kept bytes are low surrogates too and would be
      // lost here.
      unit = kReplacement;
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = DecodeUtf8At(text, i);
    if (cp == kInvalid) {
      // DecodeUtf8At left i on the bad byte, so advancing here is what keeps the loop moving.
      // Bytes below 0x80 decode by themselves, so the result stays within the escape range: FF
      // gives U+DCFF.
      out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(text[i++])));
    } else {
      AppendUtf16(out, cp);
    }
  }
  return out;
}

std::u16string DisplayText(std::u16string_view text) {
  std::u16string shown(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (IsHighSurrogate(shown[i]) && i + 1 < shown.size() && IsLowSurrogate(shown[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(shown[i]) || IsLowSurrogate(shown[i])) {
      // One unit replaces one unit, so positions match the input, but the result can no longer be
      // turned back into the file's name.
      shown[i] = static_cast<char16_t>(kReplacement);
    }
  }
  return shown;
}

bool FromUtf8Strict(std::string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = DecodeUtf8At(text, i);
    if (cp == kInvalid) {
      // out keeps what was decoded before the failure, so its content counts only when the result
      // is true.
      return false;
    }
    AppendUtf16(out, cp);
  }
  return true;
}

char16_t FoldAsciiCase(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = FoldAsciiCase(a[i]);
    const char16_t y = FoldAsciiCase(b[i]);
    // Letters compare as lower case, so '_' (0x5F) sorts before them, although it lies above 'Z'.
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

std::u16string FolderPart(std::u16string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, slash + 1));
}

std::u16string AsFolder(std::u16string_view path) {
  std::u16string folder(path);
  if (!folder.empty() && folder.back() != kPathSeparator) {
    folder.push_back(kPathSeparator);
  }
  return folder;
}

std::u16string FileNamePart(std::u16string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string QuotedText(std::u16string_view text) {
  const size_t open = text.find(kQuote);
  if (open == std::u16string_view::npos) {
    return {};
  }
  const size_t close = text.find(kQuote, open + 1);
  if (close == std::u16string_view::npos) {
    return {};
  }
  // For a "bc" d the quotes are at 2 and 5, so two units are taken from 3.
  return std::u16string(text.substr(open + 1, close - open - 1));
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) {
    return false;
  }
  const auto tail = text.substr(text.size() - lowerSuffix.size());
  // Only text is folded; a suffix holding capitals A to Z never matches.
  return std::equal(tail.begin(), tail.end(), lowerSuffix.begin(),
                    [](char16_t t, char16_t s) { return FoldAsciiCase(t) == s; });
}

}  // namespace qv
