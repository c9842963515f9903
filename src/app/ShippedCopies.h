#pragma once

#include <string>
#include <vector>

namespace qv {

// What bringing the user's copies up to date did, by file name.
struct ShippedCopiesResult {
  std::vector<std::u16string> copied;  // new copies and copies replaced by a newer shipped file
  std::vector<std::u16string> kept;    // the user's own files where the shipped one differs
  bool ok = true;                      // false when a copy or the record could not be written
};

// Brings the user's copies of the files the program ships (skins, languages) up to date in
// userFolder (made when missing). A record in userFolder, kShippedRecordName, remembers the
// content of every copy the program made. A missing file is copied; a copy that still holds
// what the program wrote is replaced when the shipped file differs from it; a file whose
// content the user changed, or one the user made, is never overwritten. Both folders end
// with '/'.
ShippedCopiesResult UpdateShippedCopies(const std::u16string& shippedFolder,
                                        const std::u16string& userFolder);

inline constexpr char16_t kShippedRecordName[] = u".quorvane-shipped";

}  // namespace qv
