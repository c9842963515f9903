#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qv {

// The player keeps its texts in UTF-16, as Qt does: crossing into Qt is a copy of the units.
inline QString ToQt(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQt(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace qv
