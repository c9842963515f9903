/*
 * Keeps the English interface texts in a constant table and hands them out by number. A text's
 * number is purely its position, and the trailing numbers are only comments, so inserting or
 * removing an entry shifts every later text away from constants such as kStrError. AboutScreen
 * also counts upwards from 91, so its credit lines must stay adjacent. An extra entry fails to
 * compile, but one too few leaves an empty text at the end. Entries 34 and 103 are each two
 * literals joined by the compiler; a comma lost between two entries would merge them the same way.
 */
#include "resources/BuiltInStrings.h"

namespace qv {
namespace {

// The English texts of the user interface, by string number. A language file replaces them
// entry by entry.
constexpr std::u16string_view kEnglish[kUiStringCount] = {
    u"(language)",                                                                          // 0
    u"Media browser",                                                                       // 1
    u"Shuffle",                                                                             // 2
    u"Repeat",                                                                              // 3
    u"Sleep mode",                                                                          // 4
    u"Settings",                                                                            // 5
    u"About...",                                                                            // 6
    u"Blank screen",                                                                        // 7
    u"Exit",                                                                                // 8
    u"General settings",                                                                    // 9
    u"File associations",                                                                   // 10
    u"Lists and browsers",                                                                  // 11
    u"Equalizer",                                                                           // 12
    u"Skin selector",                                                                       // 13
    u"Back to previous menu",                                                               // 14
    u"OK",                                                                                  // 15
    u"Cancel",                                                                              // 16
    u"Options",                                                                             // 17
    u"Playlist",                                                                            // 18
    u"Play current folder",                                                                 // 19
    u"Append current folder",                                                               // 20
    u"Play selection",                                                                      // 21
    u"Append selection",                                                                    // 22
    u"Recursive search",                                                                    // 23
    u"Select all",                                                                          // 24
    u"Select none",                                                                         // 25
    u"Invert selection",                                                                    // 26
    u"Back to the player",                                                                  // 27
    u"Append item and play",                                                                // 28
    u"Enqueue item",                                                                        // 29
    u"Minimize",                                                                            // 30
    u"Blank",                                                                               // 31
    u"Library",                                                                             // 32
    u"The playlist file seems to be broken. Quorvane will use an empty playlist instead.",  // 33
    u"Could not load the selected skin file. Quorvane will attempt to load another skin from the "
    u"'skins' directory.",                                                       // 34
    u"There are no skin files in the 'skins' directory.",                        // 35
    u"None of the files in the 'skins' directory seem to be valid skin files.",  // 36
    u"Error",                                                                    // 37
    u"Message",                                                                  // 38
    u"Delete selected",                                                          // 39
    u"Clear playlist",                                                           // 40
    u"Go to playing song",                                                       // 41
    u"Set as next",                                                              // 42
    u"Delete",                                                                   // 43
    u"Move up",                                                                  // 44
    u"Move down",                                                                // 45
    u"Move to...",                                                               // 46
    u"Go to folder",                                                             // 47
    u"Before this item",                                                         // 48
    u"After this item",                                                          // 49
    u"Swap",                                                                     // 50
    u"Cancel move",                                                              // 51
    u"Thread priority",                                                          // 52
    u"Low",                                                                      // 53
    u"Normal",                                                                   // 54
    u"Sleep action",                                                             // 55
    u"Close application",                                                        // 56
    u"Stop music",                                                               // 57
    u"Prebuffer length",                                                         // 58
    u"Output prebuffer",                                                         // 59
    u"Left softkey action",                                                      // 60
    u"Minimize player",                                                          // 61
    u"Force ClearType rendering",                                                // 62
    u"Lock hardware keys while in standby",                                      // 63
    u"Change playing song through previous/next buttons",                        // 64
    u"Read ID3 tags when available",                                             // 65
    u"Playlist editor",                                                          // 66
    u"Media",                                                                    // 67
    u"Playlist (move item)",                                                     // 68
    u"minutes",                                                                  // 69
    u"Active",                                                                   // 70
    u"Use Quorvane to open",                                                     // 71
    u"If the player is not running",                                             // 72
    u"If the player is already running",                                         // 73
    u"Add file to playlist",                                                     // 74
    u"Set file as playlist",                                                     // 75
    u"Set folder as playlist",                                                   // 76
    u"Enable kinetic scrolling",                                                 // 77
    u"Kinetic scrolling settings",                                               // 78
    u"Refresh interval",                                                         // 79
    u"Initial speed",                                                            // 80
    u"Deacceleration",                                                           // 81
    u"Minimal gesture",                                                          // 82
    u"Lower font quality when scrolling",                                        // 83
    u"Graphic equalizer",                                                        // 84
    u"Enable equalizer",                                                         // 85
    u"Presets",                                                                  // 86
    u"Add as preset",                                                            // 87
    u"Remove preset",                                                            // 88
    u"Reset equalizer",                                                          // 89
    u"Enter the name of the preset",                                             // 90
    u"Please donate if you like this software!",                                 // 91
    u"Many thanks to everyone who",                                              // 92
    u"helped make this program usable,",                                         // 93
    u"stable and good-looking!",                                                 // 94
    u"English original version",                                                 // 95
    u"Quorvane for Linux, written from scratch with care",                       // 96
    u"The version of the skin file is not compatible with the application.",     // 97
    u"The skin file was not found in the directory of the application.",         // 98
    u"Language selector",                                                        // 99
    u"Remember last song position",                                              // 100
    u"Your device has no key lock support.",                                     // 101
    u"Write current song info on registry",                                      // 102
    u"This function is not allowed when the 'Previous/next buttons change playing song' setting is "
    u"on.",                    // 103
    u"(empty playlist)",       // 104
    u"(unknown artist)",       // 105
    u"Change system volume",   // 106
    u"Show album art images",  // 107
    u"Play song when start",   // 108
    u"Below normal",           // 109
    u"Above normal",           // 110
    u"High",                   // 111
};

}  // namespace

// Both bounds are tested before the table is indexed, as the number is signed: 0 and 111 return
// texts, while -1 and 112 return an empty view instead of failing. A caller therefore cannot tell
// a number out of range from an entry that is itself empty. The view refers to string literals, so
// it stays valid for the whole run of the program and needs no copy unless the caller wants to
// change the text.
std::u16string_view BuiltInUiString(int index) {
  return index >= 0 && index < kUiStringCount ? kEnglish[index] : std::u16string_view();
}

}  // namespace qv
