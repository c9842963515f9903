#include "settings/MimeAppsList.h"

namespace qv {
namespace {

constexpr std::string_view kGroupHeader = "[Default Applications]";
constexpr std::string_view kSpaces = " \t";
constexpr std::string_view kNewline = "\n";
constexpr char kListSeparator = ';';

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) {
    return {};
  }
  const size_t last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

bool IsGroupHeader(std::string_view content) {
  const std::string_view trimmed = Trimmed(content);
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

}  // namespace

// A line that another one is put behind needs a newline: the last line of a file may have
// no ending or only a carriage return.
void MimeAppsList::EndWithNewline(Line& line) {
  if (line.ending.empty() || line.ending.back() != '\n') {
    line.ending += kNewline;
  }
}

MimeAppsList::MimeAppsList(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    Line line;
    if (end == std::string_view::npos) {
      line.content = std::string(text);
      text = {};
      // A carriage return that ends the file is that line's ending, as it would be before a
      // newline; left in the content it would become one when a line is added behind it.
      if (!line.content.empty() && line.content.back() == '\r') {
        line.content.pop_back();
        line.ending = "\r";
      }
    } else {
      line.content = std::string(text.substr(0, end));
      line.ending = "\n";
      text.remove_prefix(end + 1);
      if (!line.content.empty() && line.content.back() == '\r') {
        line.content.pop_back();
        line.ending = "\r\n";
      }
    }
    lines_.push_back(std::move(line));
  }
}

std::string MimeAppsList::Text() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.content;
    text += line.ending;
  }
  return text;
}

std::optional<std::pair<size_t, size_t>> MimeAppsList::Group() const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (Trimmed(lines_[i].content) == kGroupHeader) {
      size_t end = i + 1;
      while (end < lines_.size() && !IsGroupHeader(lines_[end].content)) {
        ++end;
      }
      return std::make_pair(i + 1, end);
    }
  }
  return std::nullopt;
}

// The key of an entry line; nothing for comments, blank lines and lines without "=".
std::optional<std::string> MimeAppsList::KeyOf(const Line& line) const {
  const std::string_view content = Trimmed(line.content);
  if (content.empty() || content.front() == '#') {
    return std::nullopt;
  }
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(Trimmed(content.substr(0, equals)));
}

std::optional<std::string> MimeAppsList::Default(std::string_view mimeType) const {
  const auto group = Group();
  if (!group) {
    return std::nullopt;
  }
  for (size_t i = group->first; i < group->second; ++i) {
    if (KeyOf(lines_[i]) == mimeType) {
      const std::string_view content = lines_[i].content;
      return std::string(Trimmed(content.substr(content.find('=') + 1)));
    }
  }
  return std::nullopt;
}

std::string MimeAppsList::DefaultApplication(std::string_view mimeType) const {
  const std::optional<std::string> value = Default(mimeType);
  if (!value) {
    return {};
  }
  return std::string(Trimmed(std::string_view(*value).substr(0, value->find(kListSeparator))));
}

void MimeAppsList::SetDefault(std::string_view mimeType, std::string_view value) {
  const std::string entry = std::string(mimeType) + "=" + std::string(value);
  const auto group = Group();
  if (!group) {
    if (!lines_.empty()) {
      EndWithNewline(lines_.back());
    }
    lines_.push_back({std::string(kGroupHeader), std::string(kNewline)});
    lines_.push_back({entry, std::string(kNewline)});
    return;
  }
  bool replaced = false;
  size_t end = group->second;
  for (size_t i = group->first; i < end;) {
    if (KeyOf(lines_[i]) != mimeType) {
      ++i;
    } else if (!replaced) {
      lines_[i].content = entry;
      replaced = true;
      ++i;
    } else {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
    }
  }
  if (replaced) {
    return;
  }
  // After the group's last line that is not blank, so a blank line before the next group
  // stays where it is.
  size_t at = end;
  while (at > group->first && Trimmed(lines_[at - 1].content).empty()) {
    --at;
  }
  if (at > 0) {
    EndWithNewline(lines_[at - 1]);
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), {entry, std::string(kNewline)});
}

void MimeAppsList::RemoveDefault(std::string_view mimeType) {
  const auto group = Group();
  if (!group) {
    return;
  }
  size_t end = group->second;
  for (size_t i = group->first; i < end;) {
    if (KeyOf(lines_[i]) == mimeType) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
    } else {
      ++i;
    }
  }
}

}  // namespace qv
