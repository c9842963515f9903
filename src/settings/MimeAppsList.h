#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The user's mimeapps.list, read and changed in its [Default Applications] group only. Every
// line this does not change stays byte for byte as it was: comments, other groups, odd
// spacing, unknown lines, carriage returns and a missing final newline.
class MimeAppsList {
 public:
  explicit MimeAppsList(std::string_view text);

  // The value of the type's entry in the first [Default Applications] group ("a.desktop;b;"),
  // spaces around it removed; nothing when there is no entry.
  std::optional<std::string> Default(std::string_view mimeType) const;
  // The first desktop file the entry names; empty without one.
  std::string DefaultApplication(std::string_view mimeType) const;
  // Replaces the type's first entry (later ones of the group go, as they would only confuse
  // readers), or adds one at the end of the group, or adds the group at the end of the file.
  void SetDefault(std::string_view mimeType, std::string_view value);
  // Removes every entry of the type from the group.
  void RemoveDefault(std::string_view mimeType);

  std::string Text() const;

 private:
  struct Line {
    std::string content;  // without its ending
    std::string ending;   // "\n", "\r\n", or "\r" or empty for a last line without newline
  };

  static void EndWithNewline(Line& line);

  // The lines [first, end) of the group's entries; nothing without the group.
  std::optional<std::pair<size_t, size_t>> Group() const;
  std::optional<std::string> KeyOf(const Line& line) const;

  std::vector<Line> lines_;
};

}  // namespace qv
