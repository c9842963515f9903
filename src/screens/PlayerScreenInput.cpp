// Pen, jog wheel, slider, hold-timer and hardware-key input of the player screen.
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "audio/PlayerEngine.h"
#include "screens/PlayerScreen.h"
#include "screens/PlayerScreenElements.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

using namespace player_screen;

namespace {

// Ten decimals are enough here: the error is far below what one pixel of pen movement changes.
constexpr double kPi = 3.141592653;
constexpr double kFullTurn = 2 * kPi;
// ReleaseRing takes off one wrap while the angle is above kRotationLimit. The limit lies just over
// a full turn, so 6.29 is kept and 7.0 becomes about 0.717.
constexpr double kRotationWrap = 6.283185306;
constexpr double kRotationLimit = 6.3;
// A jump of the pen angle larger than this between two moves is the crossing of the +pi/-pi
// seam on the wheel's left, not a real turn.
constexpr double kAngleJump = 5.7;

// Drag functions of a wheel's ring and what one radian moves.
constexpr int kDragSelect = 0;
constexpr int kDragVolume = 1;
constexpr int kDragSeek = 2;
// A full turn is worth about 62 percent of volume, and at kSecondsPerRadian about 157 seconds of
// the song.
constexpr double kVolumePerRadian = 10;
constexpr double kSecondsPerRadian = 25;
// The minus sign is undone by the subtraction in MoveRing, so turning clockwise moves forward in
// the playlist, about ten songs per turn.
constexpr double kSongsPerRadian = -5.0 / 3.0;
// Indices into the wheel's values. The skin can give the ring one function for a press above the
// centre and another for a press below it.
constexpr int kDragSlotUpper = 6;
constexpr int kDragSlotLower = 7;
constexpr int kMovesPerWheelRedraw = 4;

// What a jog wheel shows as held, per part.
constexpr int kHeldNothing = 0;
// Codes stored in an element's pressedPart, distinct from the part codes HitJogWheel returns. 0
// means released for buttons as well, so ShowKeyPressed can reset both kinds with kHeldNothing.
constexpr int kHeldRing = 1;
constexpr int kHeldCentre = 2;
constexpr int kHeldLeft = 3;
constexpr int kHeldRight = 4;
constexpr int kButtonHeld = 1;

// Hold timer periods and actions.
constexpr uint32_t kFastRepeatMs = 200;
constexpr uint32_t kSeekRepeatMs = 1000;
constexpr int kSeekStepMs = 4000;
constexpr int kSeekBackMinimumMs = 5001;
constexpr int kSeekForwardMarginMs = 5000;

int HeldCodeForPart(int part) {
  switch (part) {
    case kJogCentre:
      return kHeldCentre;
    case kJogLeft:
      return kHeldLeft;
    case kJogRight:
      return kHeldRight;
    default:
      return kHeldNothing;
  }
}

// The ring and the outside of the wheel have no command and give -1, which StartHold takes as
// "keep the held command".
int CommandOfPart(const SkinElement& wheel, int part) {
  switch (part) {
    case kJogCentre:
      return ElementValue(wheel, kJogCentreCommand);
    case kJogLeft:
      return ElementValue(wheel, kJogLeftCommand);
    case kJogRight:
      return ElementValue(wheel, kJogRightCommand);
    default:
      return -1;
  }
}

bool IsPlaying(Application& app) {
  return app.Engine().GetState() == PlayerState::Playing;
}

bool IsPlayingOrPaused(Application& app) {
  const PlayerState state = app.Engine().GetState();
  return state == PlayerState::Playing || state == PlayerState::Paused;
}

// i wrapped into [0, count - 1].
int WrapIndex(int index, int count) {
  // The remainder takes the sign of index, so a negative one needs count added: -13 with 5 songs
  // gives -3, then 2. count must be above 0, which MoveRing checks first.
  const int wrapped = index % count;
  return wrapped < 0 ? wrapped + count : wrapped;
}

}  // namespace

// --- Hold ----------------------------------------------------------------------------------

void PlayerScreen::StartHold(int command) {
  // A new hold starts unfired, otherwise the release of this press would be taken for the end of
  // an earlier hold and its command dropped.
  holdFired_ = false;
  host_.StartTimer(kTimerHold, kHoldFirstPeriodMs);
  if (command != -1) {
    heldCommand_ = command;
  }
}

// Stops the hold timer at a release and reports whether the hold acted. The flag is spent
// here, so that a command arriving later from elsewhere (a shake, the command line) is not
// swallowed by a hold that is long over.
bool PlayerScreen::EndHold() {
  host_.StopTimer(kTimerHold);
  const bool fired = holdFired_;
  holdFired_ = false;
  return fired;
}

void PlayerScreen::RunHoldAction(int command) {
  switch (command) {
    case kCmdVolumeUp:
      // With true the first argument is a signed step. The ring and the sliders pass false with a
      // target percentage instead.
      app_.ChangeVolume(kVolumeStep, true);
      break;
    case kCmdVolumeDown:
      app_.ChangeVolume(-kVolumeStep, true);
      break;
    case kCmdPrevious:
      // Unless a song is playing, holding previous walks back through the songs. While playing it
      // skips back 4 s, and only from 5001 ms on, so at least 1001 ms remain before the start.
      if (!IsPlaying(app_)) {
        Step(-1);
      } else if (app_.Engine().GetPosition() >= kSeekBackMinimumMs) {
        app_.Engine().SeekBackward(kSeekStepMs);
      }
      break;
    case kCmdNext:
      if (!IsPlaying(app_)) {
        Step(1);
      } else if (app_.Engine().GetPosition() < app_.Engine().GetDuration() - kSeekForwardMarginMs) {
        app_.Engine().SeekForward(kSeekStepMs);
      }
      break;
    case kCmdPlayPause:
      // Holding play/pause selects the playing song.
      if (!app_.GetSettings().prevNextChangeSong && app_.Playback().loadedIndex >= 0) {
        app_.SelectSong(app_.Playback().loadedIndex, false);
      }
      break;
    default:
      break;  // held too long: the press is cancelled
  }
}

// Replaces the first 500 ms wait with the pace that suits the command. At 200 ms and 5 percent a
// tick, volume goes from 0 to 100 in 4 seconds.
void PlayerScreen::ChooseRepeatPeriod(int command) {
  switch (command) {
    case kCmdVolumeUp:
    case kCmdVolumeDown:
      host_.StartTimer(kTimerHold, kFastRepeatMs);
      break;
    case kCmdPrevious:
    case kCmdNext:
      // Seeking gets the slower period, as each tick skips 4 s of the song; stepping through songs
      // uses the fast one.
      host_.StartTimer(kTimerHold, IsPlaying(app_) ? kSeekRepeatMs : kFastRepeatMs);
      break;
    case kCmdPlayPause:
      // Selecting the playing song needs doing only once, so the timer ends here.
      host_.StopTimer(kTimerHold);
      break;
    default:
      break;  // keeps its first period
  }
}

// --- Pen down ------------------------------------------------------------------------------

void PlayerScreen::PenDown(int x, int y) {
  // If nothing is hit, this stays kNone and the following moves and release do nothing. Elements
  // are tried in skin order, so where two overlap the one with the lower index takes the press.
  pressKind_ = PressKind::kNone;
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    switch (skin_.Element(i).kind) {
      case kSkinJogWheel: {
        const int part = HitJogWheel(skin_, i, x, y);
        if (part == kJogRing) {
          PressRing(i, x, y);
          return;
        }
        if (part != kJogOutside) {
          PressWheelPart(i, part);
          return;
        }
        break;
      }
      case kSkinSlider:
        // A slider that PressSlider turns down does not end the search, so an element later in the
        // skin can still take the press.
        if (HitRect(skin_, i, x, y) && PressSlider(i)) {
          return;
        }
        break;
      case kSkinButton:
        if (HitButton(skin_, i, x, y)) {
          PressButton(i);
          return;
        }
        break;
      default:
        break;
    }
  }
}

// Records the starting values from which MoveRing computes its results. Working from the start,
// not from the previous move, keeps truncation from adding up over a long drag.
void PlayerScreen::PressRing(int element, int x, int y) {
  SkinElement& wheel = skin_.Element(element);
  pressKind_ = PressKind::kRing;
  // Must be set before AngleAt and DragFunction are called below, because both read the wheel
  // through pressedElement_.
  pressedElement_ = element;
  wheel.pressedPart = kHeldRing;
  startRotation_ = wheel.rotation;
  startAngle_ = previousAngle_ = AngleAt(x, y);
  rotationDelta_ = 0;
  turns_ = 0;
  moveCount_ = 0;
  // Screen y grows downwards, so a larger y is the lower half; a press level with the centre
  // counts as upper. The slot is fixed for the whole drag, even when the pen crosses to the other
  // half.
  dragFunctionSlot_ = y > ElementValue(wheel, kValueY) ? kDragSlotLower : kDragSlotUpper;
  startVolume_ = app_.GetSettings().volumePercent;
  startPosition_ = app_.Playback().playPositionSec;
  startIndex_ = app_.GetPlaylist().currentIndex;
  if (DragFunction() == kDragSeek && app_.Playback().loadedDurationSec > 0) {
    host_.StopTimer(kTimerPosition);  // the time display follows the drag instead
  }
  RequestRedraw(kRedrawWheel);
}

void PlayerScreen::PressWheelPart(int element, int part) {
  SkinElement& wheel = skin_.Element(element);
  pressKind_ = PressKind::kWheelPart;
  pressedElement_ = element;
  // Remembers which part was pressed, while wheel.pressedPart says whether it is shown as held.
  // MoveWheelPart needs both to notice the pen leaving the part and coming back.
  pressedPart_ = part;
  wheel.pressedPart = HeldCodeForPart(part);
  StartHold(CommandOfPart(wheel, part));
  RequestRedraw(kRedrawWheel);
}

// Returns whether the slider takes the pen. The press itself changes no value; that happens at the
// first move or at the release.
bool PlayerScreen::PressSlider(int element) {
  const int index = ElementValue(skin_.Element(element), kSliderIndex);
  if (index == kSliderPosition && app_.Playback().loadedDurationSec > 0) {
    pressKind_ = PressKind::kSlider;
    pressedElement_ = element;
    // Keeps timer updates from working against the drag. ReleaseSlider starts the timer again
    // through SeekToPlayPosition if the song is playing.
    host_.StopTimer(kTimerPosition);
    return true;
  }
  if (index == kSliderVolume) {
    pressKind_ = PressKind::kSlider;
    pressedElement_ = element;
    return true;
  }
  return false;
}

// The button's own command waits for ReleaseButton, since only then is it known whether the press
// became a hold or was dragged off.
void PlayerScreen::PressButton(int element) {
  pressKind_ = PressKind::kButton;
  pressedElement_ = element;
  skin_.Element(element).pressedPart = kButtonHeld;
  RequestRedraw(kRedrawButton);
  StartHold(ElementValue(skin_.Element(element), kButtonCommand));
}

// --- Wheel geometry ------------------------------------------------------------------------

double PlayerScreen::AngleAt(int x, int y) const {
  // The wheel's x and y are its centre. With y growing downwards the angle grows clockwise: 0 to
  // the right, pi/2 below, -pi/2 above.
  const SkinElement& wheel = skin_.Element(pressedElement_);
  return std::atan2(static_cast<double>(y - ElementValue(wheel, kValueY)),
                    static_cast<double>(x - ElementValue(wheel, kValueX)));
}

double PlayerScreen::DeltaAt(double angle) const {
  // Signed angle since the press, whole turns included. Starting at 3.0 and crossing the seam
  // clockwise to -3.0 gives turns_ = 1 and 6.283 - 6.0 = 0.283.
  return kFullTurn * turns_ + (angle - startAngle_);
}

int PlayerScreen::DragFunction() const {
  // A wheel that lacks this value reads 0, which is kDragSelect.
  return ElementValue(skin_.Element(pressedElement_), dragFunctionSlot_);
}

// --- Pen move ------------------------------------------------------------------------------

void PlayerScreen::PenMove(int x, int y) {
  // The press stored only an index, so the element's kind is checked again before the gesture goes
  // on with it.
  switch (pressKind_) {
    case PressKind::kRing:
      if (PressedElementIs(kSkinJogWheel)) {
        MoveRing(x, y);
      }
      break;
    case PressKind::kWheelPart:
      if (PressedElementIs(kSkinJogWheel)) {
        MoveWheelPart(x, y);
      }
      break;
    case PressKind::kButton:
      if (PressedElementIs(kSkinButton)) {
        MoveButton(x, y);
      }
      break;
    case PressKind::kSlider:
      if (PressedElementIs(kSkinSlider)) {
        MoveSlider(x);
      }
      break;
    case PressKind::kNone:
      break;
  }
}

void PlayerScreen::MoveRing(int x, int y) {
  const double angle = AngleAt(x, y);
  // Clockwise over the seam the angle falls, for example from 3.1 to -3.1, a difference of -6.2,
  // and a turn is added. The other way round one is taken off.
  if (angle - previousAngle_ > kAngleJump) {
    --turns_;
  } else if (angle - previousAngle_ < -kAngleJump) {
    ++turns_;
  }
  previousAngle_ = angle;
  rotationDelta_ = DeltaAt(angle);

  PlaybackLink& link = app_.Playback();
  Playlist& playlist = app_.GetPlaylist();
  const int function = DragFunction();
  if (function == kDragVolume) {
    // From 50 percent, a quarter turn clockwise adds 15.7 and gives 65 after truncation. The
    // comparison below avoids calling ChangeVolume for moves too small to alter the percentage.
    const int volume = std::clamp(
        static_cast<int>(std::trunc(rotationDelta_ * kVolumePerRadian + startVolume_)), 0, 100);
    if (volume != app_.GetSettings().volumePercent) {
      app_.ChangeVolume(volume, false);
    }
  } else if (function == kDragSeek && link.loadedDurationSec > 0) {
    const int position =
        static_cast<int>(std::trunc(rotationDelta_ * kSecondsPerRadian + startPosition_));
    // Only the shown position moves during the drag; the engine is told once, at the release. The
    // last second of the song is the furthest the ring goes.
    link.playPositionSec = std::max(std::min(position, link.loadedDurationSec - 1), 0);
    UpdateTimeDisplay(false);
  } else if (function == kDragSelect && playlist.Count() > 0) {
    // A quarter turn clockwise gives 1.571 * -1.667 = -2.6, truncated to -2, so from index 9 of 10
    // songs the selection goes to 11, wrapped to 1.
    const int moved = static_cast<int>(std::trunc(rotationDelta_ * kSongsPerRadian));
    const int index = WrapIndex(startIndex_ - moved, playlist.Count());
    if (index != playlist.currentIndex) {
      app_.SelectSong(index, false);
    }
  }
  skin_.Element(pressedElement_).rotation = startRotation_ + rotationDelta_;
  // Wheel redraws are thinned to one in four moves. ReleaseRing requests another, so the final
  // angle is shown whatever the count.
  if (++moveCount_ % kMovesPerWheelRedraw == 0) {
    RequestRedraw(kRedrawWheel);
  }
}

void PlayerScreen::MoveWheelPart(int x, int y) {
  SkinElement& wheel = skin_.Element(pressedElement_);
  const int part = HitJogWheel(skin_, pressedElement_, x, y);
  // Acts only when the pen enters or leaves the pressed part; moves within it must not restart the
  // hold timer. Coming back starts a fresh 500 ms wait for the same command.
  if (part == pressedPart_ && wheel.pressedPart == kHeldNothing) {
    wheel.pressedPart = HeldCodeForPart(part);
    StartHold(-1);
    RequestRedraw(kRedrawWheel);
  } else if (part != pressedPart_ && wheel.pressedPart != kHeldNothing) {
    wheel.pressedPart = kHeldNothing;
    host_.StopTimer(kTimerHold);
    RequestRedraw(kRedrawWheel);
  }
}

void PlayerScreen::MoveButton(int x, int y) {
  SkinElement& button = skin_.Element(pressedElement_);
  const bool inside = HitButton(skin_, pressedElement_, x, y);
  if (inside && button.pressedPart != kButtonHeld) {
    button.pressedPart = kButtonHeld;
    StartHold(-1);
    RequestRedraw(kRedrawButton);
  } else if (!inside && button.pressedPart == kButtonHeld) {
    // Off the button, the hold is stopped and the release runs nothing, which lets the user cancel
    // a press by sliding away.
    button.pressedPart = 0;
    host_.StopTimer(kTimerHold);
    RequestRedraw(kRedrawButton);
  }
}

void PlayerScreen::MoveSlider(int x) {
  // Only x counts, so the pen may drift above or below the slider. A fraction of 0.25 in a song of
  // 240 s gives 60 s.
  const double fraction = SliderFraction(skin_, pressedElement_, x);
  PlaybackLink& link = app_.Playback();
  const int index = ElementValue(skin_.Element(pressedElement_), kSliderIndex);
  if (index == kSliderPosition && link.loadedDurationSec > 0) {
    link.playPositionSec = static_cast<int>(std::trunc(link.loadedDurationSec * fraction));
    UpdateTimeDisplay(false);
  } else if (index == kSliderVolume) {
    app_.ChangeVolume(static_cast<int>(std::trunc(fraction * 100)), false);
  }
}

// --- Pen up --------------------------------------------------------------------------------

void PlayerScreen::PenUp(int x, int y) {
  switch (pressKind_) {
    case PressKind::kRing:
      if (PressedElementIs(kSkinJogWheel)) {
        ReleaseRing(x, y);
      }
      break;
    case PressKind::kWheelPart:
      if (PressedElementIs(kSkinJogWheel)) {
        ReleaseWheelPart(x, y);
      }
      break;
    case PressKind::kButton:
      if (PressedElementIs(kSkinButton)) {
        ReleaseButton(x, y);
      }
      break;
    case PressKind::kSlider:
      if (PressedElementIs(kSkinSlider)) {
        ReleaseSlider(x);
      }
      break;
    case PressKind::kNone:
      break;
  }
  // Ends the gesture even if the element's kind no longer matched, so stray moves are ignored
  // until the next PenDown.
  pressKind_ = PressKind::kNone;
}

// The position the gesture chose becomes the engine's, then the time display is published
// and, while playing, follows the engine again.
void PlayerScreen::SeekToPlayPosition() {
  PlaybackLink& link = app_.Playback();
  // Without a playing or paused song the engine is left alone, and the chosen position stays in
  // playPositionSec.
  if (IsPlayingOrPaused(app_)) {
    app_.Engine().SeekTo(link.playPositionSec * kMsPerSecond);
  }
  UpdateTimeDisplay(true);
  if (IsPlaying(app_)) {
    host_.StartTimer(kTimerPosition, kPositionPeriodMs);
  }
}

void PlayerScreen::ReleaseRing(int x, int y) {
  SkinElement& wheel = skin_.Element(pressedElement_);
  rotationDelta_ = DeltaAt(AngleAt(x, y));
  PlaybackLink& link = app_.Playback();
  const int function = DragFunction();
  // Volume needs no branch here, because MoveRing has already applied it. Seeking does, even after
  // a tap without movement, since the timer stopped in PressRing is started again through
  // SeekToPlayPosition.
  if (function == kDragSeek && link.loadedDurationSec > 0) {
    const int position =
        static_cast<int>(std::trunc(rotationDelta_ * kSecondsPerRadian + startPosition_));
    link.playPositionSec = std::clamp(position, 0, link.loadedDurationSec - 1);
    SeekToPlayPosition();
  } else if (function == kDragSelect && app_.GetSettings().prevNextChangeSong &&
             app_.GetPlaylist().Count() > 0 && app_.GetPlaylist().currentIndex != startIndex_) {
    // Only a drag that moved the selection changes the song: a tap on the ring must neither
    // restart the playing song nor lose the position of a paused one.
    app_.LoadSelectedSong();
  }
  // An infinite rotation would never leave the loops below, and NaN would pass both comparisons
  // and be stored, so either is replaced by 0.
  double rotation = std::isfinite(wheel.rotation) ? wheel.rotation : 0.0;
  while (rotation > kRotationLimit) {
    rotation -= kRotationWrap;
  }
  while (rotation < 0) {
    rotation += kRotationWrap;
  }
  wheel.rotation = rotation;
  wheel.pressedPart = kHeldNothing;
  RequestRedraw(kRedrawWheel);
}

void PlayerScreen::ReleaseWheelPart(int x, int y) {
  SkinElement& wheel = skin_.Element(pressedElement_);
  // Called before RunCommand and wherever the pen ends up, so the timer is stopped and the flag
  // spent by the time a command runs.
  const bool fired = EndHold();
  const bool onPart = HitJogWheel(skin_, pressedElement_, x, y) == pressedPart_;
  wheel.pressedPart = kHeldNothing;
  if (onPart && !fired) {
    RunCommand(CommandOfPart(wheel, pressedPart_));
  }
  RequestRedraw(kRedrawWheel);
}

void PlayerScreen::ReleaseButton(int x, int y) {
  SkinElement& button = skin_.Element(pressedElement_);
  const bool fired = EndHold();
  const bool inside = HitButton(skin_, pressedElement_, x, y);
  // The pressed state is cleared before the command runs, and the redraw is requested after it.
  button.pressedPart = 0;
  if (inside && !fired) {
    RunCommand(ElementValue(button, kButtonCommand));
  }
  RequestRedraw(kRedrawButton);
}

void PlayerScreen::ReleaseSlider(int x) {
  const double fraction = SliderFraction(skin_, pressedElement_, x);
  PlaybackLink& link = app_.Playback();
  const int index = ElementValue(skin_.Element(pressedElement_), kSliderIndex);
  if (index == kSliderPosition && link.loadedDurationSec > 0) {
    link.playPositionSec = static_cast<int>(std::trunc(link.loadedDurationSec * fraction));
    // Hands the position to the engine and, while playing, restarts the timer that PressSlider
    // stopped.
    SeekToPlayPosition();
  } else if (index == kSliderVolume) {
    app_.ChangeVolume(static_cast<int>(std::trunc(fraction * 100)), false);
  }
  skin_.Element(pressedElement_).pressedPart = 0;
}

// --- Keys ----------------------------------------------------------------------------------

void PlayerScreen::KeyDown(const KeyCombination& chord) {
  const KeyBinding* binding = keys_.Find(chord);
  if (binding == nullptr) {
    return;
  }
  const int command = KeyMap::PlayerCommandFor(binding->command);
  if (command == kNoPlayerCommand) {
    return;  // a binding read from a newer file: it does nothing here
  }
  ShowKeyPressed(command, true);
  // The command itself runs in KeyUp. Keys and pen share one hold timer and one heldCommand_, so
  // the latest press with a command decides what is held.
  StartHold(command);
}

// Shows (or releases) the buttons and wheel parts of the held key's command as pressed.
void PlayerScreen::ShowKeyPressed(int command, bool pressed) {
  if (!pressed) {
    for (int i : keyPressedElements_) {
      // The list holds indices, and those beyond the present element count are passed over.
      if (i < skin_.ElementCount()) {
        skin_.Element(i).pressedPart = kHeldNothing;
      }
    }
    keyPressedElements_.clear();
    RequestRedraw(kRedrawMarked, command);
    return;
  }
  for (int i = 0; i < skin_.ElementCount(); ++i) {
    SkinElement& element = skin_.Element(i);
    // The test also keeps an element from being listed twice when the same command is shown again
    // before its release.
    if (element.pressedPart != kHeldNothing) {
      continue;  // the pen holds it
    }
    if (element.kind == kSkinButton && ElementValue(element, kButtonCommand) == command) {
      element.pressedPart = kButtonHeld;
      keyPressedElements_.push_back(i);
    } else if (element.kind == kSkinJogWheel) {
      // An element holds one pressed code, so if several parts carry the command only the first
      // match, centre before left before right, is shown.
      for (int part : {kJogCentre, kJogLeft, kJogRight}) {
        if (CommandOfPart(element, part) == command) {
          element.pressedPart = HeldCodeForPart(part);
          keyPressedElements_.push_back(i);
          break;
        }
      }
    }
  }
  RequestRedraw(kRedrawMarked, command);
}

void PlayerScreen::KeyUp(const KeyCombination& chord) {
  const KeyBinding* binding = keys_.Find(chord);
  if (binding == nullptr) {
    return;
  }
  const int shown = KeyMap::PlayerCommandFor(binding->command);
  if (shown == kNoPlayerCommand) {
    return;
  }
  const bool fired = EndHold();
  // Comes before the check of fired, as the elements must be released on screen even when the hold
  // has used up the key press.
  ShowKeyPressed(shown, false);
  if (fired) {
    return;
  }
  // Every key command acts as the player command it shows pressed.
  RunCommand(shown);
  // With the display dark, previous and next change the playing song.
  const bool steps = binding->command == kKeyPrevious || binding->command == kKeyNext;
  if (steps && IsPlaying(app_) && !app_.GetSettings().prevNextChangeSong && !app_.IsDisplayOn()) {
    app_.PlayCurrent();
  }
}

}  // namespace qv
