#pragma once

#include <memory>
#include <string_view>

#include "skinsetup.h"

namespace qv {

// Where the setup library's warnings and errors go: message boxes over the installer's
// window, or standard error when there is no display.
class SetupMessages {
 public:
  virtual ~SetupMessages() = default;
  virtual void Warning(std::u16string_view text) = 0;
  virtual void Error(std::u16string_view text) = 0;
};

// Each message as "Caption: text" on standard error.
class StderrSetupMessages final : public SetupMessages {
 public:
  void Warning(std::u16string_view text) override;
  void Error(std::u16string_view text) override;
};

// Message boxes when a display is reachable, else standard error.
std::unique_ptr<SetupMessages> MakeSetupMessages(QvSetupWindow parent);

}  // namespace qv
