/*
 * Maps identifiers to timers that are created on first start and then reused. Stopping keeps the
 * timer and its connection, so a later Start only sets the period.
 */
#include "app/WindowTimers.h"

#include <QTimer>

#include <limits>

namespace qv {

WindowTimers::WindowTimers(Handler handler) : handler_(std::move(handler)) {}

WindowTimers::~WindowTimers() = default;

void WindowTimers::Start(int id, uint32_t periodMs) {
  // An unknown identifier gets an empty slot here, filled just below.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    // The short chord and polling periods must not be stretched by timer coalescing.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, this, [this, id] { handler_(id); });
  }
  constexpr uint32_t kLongest = static_cast<uint32_t>(std::numeric_limits<int>::max());
  // QTimer takes a signed int, so longer periods are capped: 3000000000 becomes 2147483647 instead
  // of turning negative.
  timer->start(static_cast<int>(periodMs < kLongest ? periodMs : kLongest));
}

void WindowTimers::Stop(int id) {
  if (const auto found = timers_.find(id); found != timers_.end()) {
    found->second->stop();
  }
}

void WindowTimers::StopAll() {
  for (auto& [id, timer] : timers_) {
    timer->stop();
  }
}

bool WindowTimers::IsActive(int id) const {
  const auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

uint32_t WindowTimers::Period(int id) const {
  return IsActive(id) ? static_cast<uint32_t>(timers_.at(id)->interval()) : 0;
}

}  // namespace qv
