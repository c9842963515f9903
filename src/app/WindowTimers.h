#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace qv {

// The main window's timers, kept by their identifiers (100 to 114) like the handheld's window
// timers: starting a running timer restarts it with the new period. Every tick reaches the
// one handler with its identifier.
class WindowTimers : public QObject {
 public:
  using Handler = std::function<void(int id)>;

  explicit WindowTimers(Handler handler);
  ~WindowTimers() override;

  void Start(int id, uint32_t periodMs);
  void Stop(int id);
  void StopAll();
  bool IsActive(int id) const;
  // The period of a running timer, 0 when it is not running.
  uint32_t Period(int id) const;

 private:
  Handler handler_;
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace qv
