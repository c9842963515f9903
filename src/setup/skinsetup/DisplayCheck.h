#pragma once

namespace qv {

// True when the window system Qt would use can be reached. Without one, starting a Qt
// application ends the whole process, which in a library would be the installer's.
bool DisplayReachable();

}  // namespace qv
