#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qv {

// Numbers of the string-table texts the settings pages share.
constexpr int kStrPageOk = 15;
constexpr int kStrPageCancel = 16;
constexpr int kStrPageError = 37;

// UTF-16 text at the Qt boundary.
QString ToQt(std::u16string_view text);
std::u16string FromQt(const QString& text);

// A text of the string table, in the language now loaded.
QString UiText(int index);

}  // namespace qv
