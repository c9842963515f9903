#include "settings/PageText.h"

#include "skin/StringTable.h"

namespace qv {

QString ToQt(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQt(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

QString UiText(int index) {
  return ToQt(GetUiString(index));
}

}  // namespace qv
