/*
 * Checks that default applications in the text of a MIME associations list can be read and edited
 * without disturbing the rest. Each edit case parses a text, expects it back unchanged, then sets
 * or removes the default for audio/mpeg and compares the whole result. Edits and lookups apply to
 * the first Default Applications group alone. Comments, unknown lines, other groups and existing
 * line endings have to survive.
 */
#include "settings/MimeAppsList.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Ends in a semicolon because the value is a list of applications, and SetDefault is expected to
// write it as given.
constexpr char kOurs[] = "org.quorvane.Quorvane.desktop;";

struct EditCase {
  const char* what;
  std::string before;
  bool set;  // SetDefault of audio/mpeg to ours, else RemoveDefault of audio/mpeg
  std::string after;
};

TEST(MimeAppsListTest, EditsTouchOnlyTheEntriesOfTheType) {
  // Setting a default replaces the group's first entry for the type and deletes later ones. If
  // there is none, it adds a line at the end of the group, before any blank line that closes it,
  // and creates the group if needed.
  const EditCase cases[] = {
      {"empty file", "", true,
       "[Default Applications]\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"no final newline, another group", "[Added Associations]\naudio/mpeg=vlc.desktop;", true,
       "[Added Associations]\naudio/mpeg=vlc.desktop;\n"
       "[Default Applications]\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"odd spacing replaced, comments and unknown lines kept",
       "# my defaults\n[Default Applications]\n  audio/mpeg = vlc.desktop;  \nnot an entry\n"
       "text/plain=gedit.desktop;\n",
       true,
       "# my defaults\n[Default Applications]\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"
       "not an entry\ntext/plain=gedit.desktop;\n"},
      {"later duplicates of the group go, another group's stay",
       "[Default Applications]\naudio/mpeg=a.desktop;\naudio/mpeg=b.desktop;\n"
       "[Added Associations]\naudio/mpeg=c.desktop;\n",
       true,
       "[Default Applications]\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"
       "[Added Associations]\naudio/mpeg=c.desktop;\n"},
      {"added before the blank line that ends the group",
       "[Default Applications]\ntext/plain=gedit.desktop;\n\n[Added Associations]\nx/y=z;\n", true,
       "[Default "
       "Applications]\ntext/plain=gedit.desktop;\naudio/mpeg=org.quorvane.Quorvane.desktop;"
       "\n\n[Added Associations]\nx/y=z;\n"},
      {"group last without final newline", "[Default Applications]\ntext/plain=gedit.desktop", true,
       "[Default "
       "Applications]\ntext/plain=gedit.desktop\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"a file ending in a carriage return: its group header is seen and stays one",
       "x\n[Default Applications]\r", true,
       "x\n[Default Applications]\r\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"the last entry ends in a carriage return", "[Default Applications]\r\na/b=c;\r", true,
       "[Default Applications]\r\na/b=c;\r\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"carriage returns kept",
       "[Default Applications]\r\naudio/mpeg=vlc.desktop;\r\ntext/plain=gedit.desktop;\r\n", true,
       "[Default Applications]\r\naudio/mpeg=org.quorvane.Quorvane.desktop;\r\n"
       "text/plain=gedit.desktop;\r\n"},
      {"a similar key is another type", "[Default Applications]\naudio/mpegurl=x.desktop;\n", true,
       "[Default "
       "Applications]\naudio/mpegurl=x.desktop;\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"},
      {"the first of two groups of the same name",
       "[Default Applications]\na/b=c;\n[Default Applications]\naudio/mpeg=old;\n", true,
       "[Default Applications]\na/b=c;\naudio/mpeg=org.quorvane.Quorvane.desktop;\n"
       "[Default Applications]\naudio/mpeg=old;\n"},
      {"remove every entry of the type in the group",
       "[Default Applications]\naudio/mpeg=a;\ntext/plain=b;\naudio/mpeg = "
       "c;\n[Other]\naudio/mpeg=d;",
       false, "[Default Applications]\ntext/plain=b;\n[Other]\naudio/mpeg=d;"},
      {"remove without the group", "[Other]\naudio/mpeg=d;\n", false, "[Other]\naudio/mpeg=d;\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    MimeAppsList list(c.before);
    // Parsing has to keep every character, including an absent final newline, or an edit would
    // alter lines that it has no business with.
    EXPECT_EQ(list.Text(), c.before);  // read and written back unchanged
    if (c.set) {
      list.SetDefault("audio/mpeg", kOurs);
    } else {
      list.RemoveDefault("audio/mpeg");
    }
    // The whole text is compared, so an unwanted change anywhere fails the case, not just one in
    // the edited entry.
    EXPECT_EQ(list.Text(), c.after);
  }
}

TEST(MimeAppsListTest, DefaultsAreReadFromTheFirstDefaultApplicationsGroup) {
  const MimeAppsList list(
      "[Added Associations]\naudio/ogg=added.desktop;\n"
      "[Default Applications]\naudio/mpeg = vlc.desktop;mpv.desktop; \naudio/x-wav=\n"
      "#audio/flac=commented.desktop;\n");
  // Spaces around the key and the value are dropped, while the list inside the value is kept
  // whole. DefaultApplication then takes its first item, vlc.desktop.
  EXPECT_EQ(list.Default("audio/mpeg"), "vlc.desktop;mpv.desktop;");
  EXPECT_EQ(list.DefaultApplication("audio/mpeg"), "vlc.desktop");
  // An entry without a value still exists and gives an empty string, unlike the two lookups below,
  // which give no value at all.
  EXPECT_EQ(list.Default("audio/x-wav"), "");
  EXPECT_EQ(list.DefaultApplication("audio/x-wav"), "");
  // audio/ogg stands only in another group, and the audio/flac line is commented out, so neither
  // counts as a default.
  EXPECT_FALSE(list.Default("audio/ogg"));
  EXPECT_FALSE(list.Default("audio/flac"));
}

}  // namespace
}  // namespace qv
