/*
 * Makes the player controllable over D-Bus through the MPRIS interfaces. A call enters at
 * handleMessage, is sorted by interface to a handler that acts on the window or the application
 * and builds the reply, and ends in Refresh. Refresh takes a snapshot of the player, compares it
 * with the previous one and signals what changed. The previous snapshot and the clock started with
 * it belong together, since they predict where the song should be by now. Everything that touches
 * the player runs on the thread this object lives on.
 */
#include "app/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "audio/PlayerEngine.h"
#include "platform/Text.h"
#include "screens/PlayerScreen.h"
#include "settings/DesktopAssociations.h"
#include "skin/QtText.h"

namespace qv {
namespace {

// The engine counts in milliseconds and the playback link in whole seconds, while the bus
// interface uses microseconds; all positions and lengths in MediaState are already converted.
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kUsPerSecond = 1000000;
// A position this far from where playing on would have taken it is a seek.
constexpr int64_t kSeekJumpUs = 1500000;
constexpr double kPercent = 100.0;
constexpr int32_t kMaxVolumePercent = 100;

constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kIdentity[] = "Quorvane";
constexpr char kFileScheme[] = "file";
// RequestName: do not wait in the queue for the name; the answers "now the owner" and
// "already the owner".
constexpr uint32_t kNameDoNotQueue = 4;
constexpr uint32_t kNamePrimaryOwner = 1;
constexpr uint32_t kNameAlreadyOwner = 4;

constexpr char kErrorInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kErrorUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kErrorUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kErrorUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr char kErrorReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr char kErrorNotSupported[] = "org.freedesktop.DBus.Error.NotSupported";

// Nothing checks this text against the code: a method or property added to the handlers or to the
// property maps has to be added here too, with the same type, or clients that rely on
// introspection will not find it.
constexpr char kIntrospection[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

QDBusMessage Error(const QDBusMessage& message, const char* name, const QString& text) {
  return message.createErrorReply(QString::fromLatin1(name), text);
}

// MPRIS knows only three states, so a song that is just starting already counts as playing.
QString PlaybackStatusOf(PlayerState state) {
  switch (state) {
    case PlayerState::Playing:
    case PlayerState::Starting:
      return QStringLiteral("Playing");
    case PlayerState::Paused:
      return QStringLiteral("Paused");
    case PlayerState::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

// Paused and starting songs count as held too; only then does TakeState ask the engine for its
// length and position.
bool EngineHoldsSong(PlayerState state) {
  return state != PlayerState::Stopped;
}

// A field of the tag record as text, up to its terminator.
QString TagText(const char16_t* field) {
  return ToQt(std::u16string_view(field, std::char_traits<char16_t>::length(field)));
}

// The types of the songs the player opens, each once.
QStringList SongMimeTypes(const std::vector<std::u16string>& extensions) {
  QStringList types;
  for (const std::u16string& extension : extensions) {
    for (const std::string& type : DesktopMimeTypes(extension)) {
      // Different extensions can share a type; the check keeps the first occurrence, so the list
      // follows the order of the extensions.
      if (!types.contains(QString::fromStdString(type))) {
        types.push_back(QString::fromStdString(type));
      }
    }
  }
  return types;
}

}  // namespace

// The id is made from the place in the playlist, not from the song: entry 7 gives the prefix
// followed by 7, and a negative entry gives the "no track" path. MprisTrackEntry is the way back.
QString MprisTrackId(int32_t entry) {
  return entry < 0 ? QString::fromLatin1(kMprisNoTrack)
                   : QString::fromLatin1(kMprisTrackPathPrefix) + QString::number(entry);
}

std::optional<int32_t> MprisTrackEntry(const QString& trackId) {
  const QString prefix = QString::fromLatin1(kMprisTrackPathPrefix);
  if (!trackId.startsWith(prefix)) {
    return std::nullopt;
  }
  bool ok = false;
  const QString digits = trackId.mid(prefix.size());
  const int32_t entry = digits.toInt(&ok);
  // Writing the number again and comparing lets exactly one spelling through for each entry: "007"
  // parses as 7 but is written "7", so it is refused.
  if (!ok || entry < 0 || QString::number(entry) != digits) {
    return std::nullopt;
  }
  return entry;
}

// Finds where a relative seek lands. With a length of 240 s, going from 200 s by +50 s passes the
// end and gives no target, which the caller takes as "next song"; going from 5 s by -10 s gives 0.
// A target exactly at the end is still returned.
std::optional<int64_t> SeekTarget(int64_t positionUs, int64_t offsetUs, int64_t lengthUs) {
  // Saturating, so that a huge offset from a client cannot wrap around.
  int64_t target = 0;
  if (__builtin_add_overflow(positionUs, offsetUs, &target)) {
    // A sum overflows only when both operands have the same sign, so the sign of the offset tells
    // the direction. The upper limit then counts as past the end, and the lower one is raised to 0
    // below.
    target = offsetUs < 0 ? INT64_MIN : INT64_MAX;
  }
  if (target > lengthUs) {
    return std::nullopt;
  }
  return std::max<int64_t>(target, 0);
}

// Gives null when the bus is not connected or the object path cannot be registered. The object is
// registered before the name is requested, so a client that sees the name appear finds the object
// behind it. The name request is not waited for: the service is returned before the answer
// arrives.
std::unique_ptr<MprisService> MprisService::Start(Parts parts, QDBusConnection bus) {
  if (!bus.isConnected()) {
    return nullptr;
  }
  std::unique_ptr<MprisService> service(new MprisService(parts, bus));
  if (!bus.registerVirtualObject(QString::fromLatin1(kMprisObjectPath), service.get(),
                                 QDBusConnection::SingleNode)) {
    return nullptr;
  }
  service->RequestName(QString::fromLatin1(kMprisServicePrefix), true);
  return service;
}

// The first snapshot is taken here, so the first Refresh already has something to compare with.
// The list of types is built once and not updated later.
MprisService::MprisService(Parts parts, QDBusConnection bus)
    : parts_(parts),
      bus_(std::move(bus)),
      mimeTypes_(SongMimeTypes(parts_.app.SupportedExtensions())) {
  last_ = TakeState();
  sinceLast_.start();
}

// Takes the object off its path, so that no later call on this connection is handed to it.
MprisService::~MprisService() {
  // The bus name goes with the connection when the program ends; nothing here waits for it.
  bus_.unregisterObject(QString::fromLatin1(kMprisObjectPath));
}

// Asks for a bus name without blocking and stores it in serviceName_ once granted. The flag allows
// a single second attempt under a name made unique by the process id, for example ending in
// ".instance4321"; that attempt passes false, so a second refusal ends the matter. An error reply
// is treated like a refusal.
void MprisService::RequestName(const QString& name, bool withSuffixNext) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
      QString::fromLatin1(kBusService), QStringLiteral("RequestName"));
  call << name << kNameDoNotQueue;
  // The watcher is a child of the service, and the service is also the context of the connection,
  // so the lambda cannot run after the service is gone.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                   [this, name, withSuffixNext](QDBusPendingCallWatcher* done) {
                     const QDBusPendingReply<uint32_t> reply = *done;
                     // Deleted later rather than at once, because this code runs inside the
                     // watcher's own signal.
                     done->deleteLater();
                     if (!reply.isError() && (reply.value() == kNamePrimaryOwner ||
                                              reply.value() == kNameAlreadyOwner)) {
                       serviceName_ = name;
                     } else if (withSuffixNext) {
                       // Another player of ours has the plain name: this one is an instance.
                       RequestName(QString::fromLatin1(kMprisServicePrefix) +
                                       QStringLiteral(".instance") + QString::number(::getpid()),
                                   false);
                     }
                   });
}

// ---------------------------------------------------------------------------------------
// The player's state

MediaState MprisService::TakeState() {
  // One snapshot serves both the property replies and the comparison in Refresh, so the two cannot
  // describe the player differently. It has to run on the player's thread.
  Application& app = parts_.app;
  const Playlist& list = app.GetPlaylist();
  const Settings& settings = app.GetSettings();
  PlayerEngine& engine = app.Engine();
  const PlayerState engineState = engine.GetState();
  const PlaybackLink& link = app.Playback();

  MediaState state;
  state.playbackStatus = PlaybackStatusOf(engineState);
  // The player's setting is just on or off, so "Track" is never reported, even after a client has
  // set it.
  state.loopStatus = settings.repeat ? QStringLiteral("Playlist") : QStringLiteral("None");
  state.shuffle = settings.shuffle != 0;
  // The setting holds percent and the bus a fraction: 45 becomes 0.45.
  state.volume = settings.volumePercent / kPercent;
  state.canGoNext = list.Count() > 1;
  state.canGoPrevious = list.Count() > 1;
  state.canPlay = list.Count() > 0;
  state.canPause = list.Count() > 0;
  // The song the engine has is the one to describe; without one, the selected entry.
  if (list.IsValidIndex(link.loadedIndex)) {
    state.entry = link.loadedIndex;
  } else if (list.IsValidIndex(list.currentIndex)) {
    state.entry = list.currentIndex;
  }
  // The entry must be a real place in the list before it is compared; otherwise two negative
  // "none" values would pass for a loaded song.
  const bool loaded = state.entry >= 0 && state.entry == link.loadedIndex;
  if (loaded && EngineHoldsSong(engineState)) {
    // For example, 240000 ms from the engine becomes 240000000 us.
    state.lengthUs = static_cast<int64_t>(engine.GetDuration()) * kUsPerMs;
    state.positionUs = static_cast<int64_t>(engine.GetPosition()) * kUsPerMs;
  } else if (loaded) {
    // With playback stopped the engine is not asked; the length comes from the link in whole
    // seconds, and the position keeps its initial value.
    state.lengthUs = static_cast<int64_t>(link.loadedDurationSec) * kUsPerSecond;
  }
  // An unknown length also rules out seeking, because targets are checked against it.
  state.canSeek = loaded && EngineHoldsSong(engineState) && state.lengthUs > 0;
  state.trackId = MprisTrackId(state.entry);
  // Done last, since it needs the entry and the length chosen above.
  state.metadata = Metadata(state.entry, state.lengthUs);
  return state;
}

// Builds the description of one entry. The tags and the cover are looked up once per song and
// kept, because a snapshot is taken on every request. The track id and the length stay outside the
// cache: the same song can move to another place in the list, and its length can change between
// the link's seconds and the engine's milliseconds.
QVariantMap MprisService::Metadata(int32_t entry, int64_t lengthUs) {
  QVariantMap metadata;
  metadata.insert(QStringLiteral("mpris:trackid"),
                  QVariant::fromValue(QDBusObjectPath(MprisTrackId(entry))));
  if (entry < 0) {
    return metadata;
  }
  const std::u16string& path = parts_.app.GetPlaylist().Entry(entry).path;
  // The tag setting is part of the key, so switching it while the same song is selected makes the
  // next call build the texts again.
  const QString key = ToQt(path) + (parts_.app.GetSettings().readId3Tags ? u'1' : u'0');
  if (key != cachedPath_) {
    cachedPath_ = key;
    cachedTags_.clear();
    const SongLabels labels =
        parts_.songInfo.MakeSongLabels(path, parts_.app.GetSettings().readId3Tags != 0);
    // Empty texts are left out, so a client sees a missing field rather than a blank one.
    const auto put = [this](const char* name, const std::u16string& text) {
      if (!text.empty()) {
        cachedTags_.insert(QString::fromLatin1(name), ToQt(text));
      }
    };
    put("xesam:title", labels.title);
    put("xesam:album", labels.album);
    if (!labels.artist.empty()) {
      // MPRIS defines artist and genre as lists of strings, so even a single name is wrapped in a
      // list and cannot go through put.
      cachedTags_.insert(QStringLiteral("xesam:artist"), QStringList{ToQt(labels.artist)});
    }
    TrackInfo info{};
    // When the tags are switched off or cannot be read, only genre and track number are missing;
    // the labels above are kept.
    if (parts_.app.GetSettings().readId3Tags && parts_.app.Engine().ReadTrackInfo(path, info)) {
      const QString genre = TagText(info.genre);
      if (!genre.isEmpty()) {
        cachedTags_.insert(QStringLiteral("xesam:genre"), QStringList{genre});
      }
      // Zero or less is taken as "no number" and left out.
      if (info.track > 0) {
        cachedTags_.insert(QStringLiteral("xesam:trackNumber"), info.track);
      }
    }
    const std::u16string cover = parts_.songInfo.FindAlbumArt(path, labels.album);
    if (!cover.empty()) {
      cachedTags_.insert(QStringLiteral("mpris:artUrl"),
                         QUrl::fromLocalFile(ToQt(cover)).toString(QUrl::FullyEncoded));
    }
    // Full encoding yields a valid URI for any file name: a space in the path, for instance,
    // becomes %20.
    cachedTags_.insert(QStringLiteral("xesam:url"),
                       QUrl::fromLocalFile(ToQt(path)).toString(QUrl::FullyEncoded));
  }
  metadata.insert(cachedTags_);
  if (lengthUs > 0) {
    // The cast matters: on 64-bit Linux int64_t is a long, which Qt does not send as the D-Bus
    // type "x", whereas qlonglong is sent that way.
    metadata.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(lengthUs));
  }
  return metadata;
}

// These values stay the same while the service lives, which is why EmitChanges looks at the player
// interface only.
QVariantMap MprisService::RootProperties() const {
  return {{QStringLiteral("CanQuit"), true},
          {QStringLiteral("CanRaise"), true},
          {QStringLiteral("HasTrackList"), false},
          {QStringLiteral("Identity"), QString::fromLatin1(kIdentity)},
          {QStringLiteral("DesktopEntry"), QString::fromLatin1(kDesktopEntryName)},
          {QStringLiteral("SupportedUriSchemes"), QStringList{QString::fromLatin1(kFileScheme)}},
          {QStringLiteral("SupportedMimeTypes"), mimeTypes_}};
}

// Depends on the snapshot alone, so EmitChanges can build the map for an old and a new state and
// compare them key by key.
QVariantMap MprisService::PlayerProperties(const MediaState& state) const {
  // Lowest, highest and current rate are the same, which tells clients that the speed cannot be
  // changed.
  constexpr double kRate = 1.0;
  return {{QStringLiteral("PlaybackStatus"), state.playbackStatus},
          {QStringLiteral("LoopStatus"), state.loopStatus},
          {QStringLiteral("Rate"), kRate},
          {QStringLiteral("Shuffle"), state.shuffle},
          {QStringLiteral("Metadata"), state.metadata},
          {QStringLiteral("Volume"), state.volume},
          {QStringLiteral("Position"), static_cast<qlonglong>(state.positionUs)},
          {QStringLiteral("MinimumRate"), kRate},
          {QStringLiteral("MaximumRate"), kRate},
          {QStringLiteral("CanGoNext"), state.canGoNext},
          {QStringLiteral("CanGoPrevious"), state.canGoPrevious},
          {QStringLiteral("CanPlay"), state.canPlay},
          {QStringLiteral("CanPause"), state.canPause},
          {QStringLiteral("CanSeek"), state.canSeek},
          {QStringLiteral("CanControl"), true}};
}

// Has to run after anything that may have changed the player; handleMessage does so after each
// request it handles. Changed properties are signalled first, then a jump in the position.
void MprisService::Refresh() {
  const MediaState now = TakeState();
  EmitChanges(now);
  // Only the same song can have been sought in: the start of another song, or stopping, also moves
  // the position but is no seek.
  if (last_ && last_->entry == now.entry && now.playbackStatus != QLatin1String("Stopped")) {
    const bool wasPlaying = last_->playbackStatus == QLatin1String("Playing");
    // While playing, the time since the last snapshot is added; a paused song should not have
    // moved. From 10 s with 5 s gone, 15 s is expected: 15.4 s is within the tolerance, 40 s is
    // reported as a seek.
    const int64_t expected = last_->positionUs + (wasPlaying ? sinceLast_.elapsed() * kUsPerMs : 0);
    if (std::llabs(now.positionUs - expected) > kSeekJumpUs) {
      EmitSeeked(now.positionUs);
    }
  }
  // Snapshot and clock are renewed together, or the next expected position would be counted from
  // the wrong moment.
  last_ = now;
  sinceLast_.restart();
}

void MprisService::EmitChanges(const MediaState& now) {
  if (!last_) {
    return;
  }
  const QVariantMap before = PlayerProperties(*last_);
  const QVariantMap after = PlayerProperties(now);
  QVariantMap changed;
  for (auto it = after.begin(); it != after.end(); ++it) {
    // The position moves all the time; clients ask for it, and Seeked reports its jumps.
    if (it.key() != QLatin1String("Position") && before.value(it.key()) != it.value()) {
      changed.insert(it.key(), it.value());
    }
  }
  // Without a difference no signal goes out, so requests that only read do not wake the other
  // clients.
  if (changed.isEmpty()) {
    return;
  }
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QString::fromLatin1(kPropertiesInterface),
                                                   QStringLiteral("PropertiesChanged"));
  // The last argument names properties whose new values are not sent along; it is empty because
  // the values are in the map.
  signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
  bus_.send(signal);
}

// Sent from two places: Refresh for jumps it notices, and SeekTo for seeks made over the bus.
void MprisService::EmitSeeked(int64_t positionUs) {
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath),
                                                   QString::fromLatin1(kMprisPlayerInterface),
                                                   QStringLiteral("Seeked"));
  signal << static_cast<qlonglong>(positionUs);
  bus_.send(signal);
}

// ---------------------------------------------------------------------------------------
// Requests

QString MprisService::introspect(const QString& /*path*/) const {
  return QString::fromLatin1(kIntrospection);
}

// Answers one request; true means it has been taken on, false leaves it to the bus library. Off
// the player's thread it only queues itself and claims the message, and the reply follows from the
// other thread.
bool MprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // The player is driven from its own thread only.
  if (QThread::currentThread() != thread()) {
    // Message and connection are captured as copies, because the caller's references may be gone
    // when the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, message, connection] { handleMessage(message, connection); },
        Qt::QueuedConnection);
    return true;
  }
  const QString interface = message.interface();
  QDBusMessage reply;
  if (interface == QLatin1String(kPropertiesInterface)) {
    reply = HandleProperties(message);
  } else if (interface == QLatin1String(kMprisRootInterface)) {
    reply = HandleRoot(message);
  } else if (interface == QLatin1String(kMprisPlayerInterface)) {
    reply = HandlePlayer(message);
  } else {
    return false;  // introspection and the peer interface are answered by the bus library
  }
  // A caller can mark a call as needing no answer. The reply goes out before Refresh, so the
  // caller gets its answer ahead of the signals its request causes.
  if (message.isReplyRequired()) {
    connection.send(reply);
  }
  Refresh();
  return true;
}

// Each branch compares the signature before it touches the arguments, which guarantees that the
// indexes used exist. Player properties are read from a new snapshot, so the position is current
// although it is never signalled.
QDBusMessage MprisService::HandleProperties(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const QString member = message.member();
  const QString signature = message.signature();
  if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
    const QString interface = args[0].toString();
    if (interface == QLatin1String(kMprisRootInterface)) {
      return message.createReply(RootProperties());
    }
    if (interface == QLatin1String(kMprisPlayerInterface)) {
      return message.createReply(PlayerProperties(TakeState()));
    }
    return Error(message, kErrorUnknownInterface, QStringLiteral("no such interface"));
  }
  if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
    const QString interface = args[0].toString();
    const QString name = args[1].toString();
    QVariantMap properties;
    if (interface == QLatin1String(kMprisRootInterface)) {
      properties = RootProperties();
    } else if (interface == QLatin1String(kMprisPlayerInterface)) {
      properties = PlayerProperties(TakeState());
    } else {
      return Error(message, kErrorUnknownInterface, QStringLiteral("no such interface"));
    }
    if (!properties.contains(name)) {
      return Error(message, kErrorUnknownProperty, QStringLiteral("no such property"));
    }
    // Get must answer with a variant, hence the wrapper; the map returned by GetAll already
    // carries its values as variants.
    return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
  }
  if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
    // The new value arrives inside a D-Bus variant and is unwrapped here, so SetProperty can test
    // its real type.
    return SetProperty(message, args[0].toString(), args[1].toString(),
                       args[2].value<QDBusVariant>().variant());
  }
  return Error(message, kErrorInvalidArgs, QStringLiteral("unknown call or arguments"));
}

// The order of the checks decides the answer: first writable properties with the right type, then
// writable ones with a wrong type, then read-only names, and finally unknown ones.
QDBusMessage MprisService::SetProperty(const QDBusMessage& message, const QString& interface,
                                       const QString& name, const QVariant& value) {
  const bool player = interface == QLatin1String(kMprisPlayerInterface);
  if (!player && interface != QLatin1String(kMprisRootInterface)) {
    return Error(message, kErrorUnknownInterface, QStringLiteral("no such interface"));
  }
  Settings& settings = parts_.app.GetSettings();
  PlayerScreen& screen = parts_.window.Player();
  if (player && name == QLatin1String("Volume") && value.typeId() == QMetaType::Double) {
    const double volume = value.toDouble();
    // Infinity and NaN have no percent value; such a request is answered normally and changes
    // nothing.
    if (std::isfinite(volume)) {
      // 0.456 becomes 46 percent, 1.5 is held at 100 and -0.2 at 0. The bounds are written as long
      // to match what lround returns.
      const int32_t percent = static_cast<int32_t>(
          std::clamp(std::lround(volume * kPercent), 0L, long{kMaxVolumePercent}));
      parts_.app.ChangeVolume(percent, false);
    }
    return message.createReply();
  }
  if (player && name == QLatin1String("Shuffle") && value.typeId() == QMetaType::Bool) {
    // The command carries no value, so it is sent only when the wanted state differs from the
    // setting; asking for the present state leaves the player alone.
    if (value.toBool() != (settings.shuffle != 0)) {
      screen.RunCommand(kCmdShuffle);
    }
    return message.createReply();
  }
  if (player && name == QLatin1String("LoopStatus") && value.typeId() == QMetaType::QString) {
    const QString loop = value.toString();
    // Anything but these three words is refused before the setting is looked at. "Track" and
    // "Playlist" both mean repeat on, so changing from one to the other sends no command.
    if (loop != QLatin1String("None") && loop != QLatin1String("Playlist") &&
        loop != QLatin1String("Track")) {
      return Error(message, kErrorInvalidArgs,
                   QStringLiteral("LoopStatus is None, Track or Playlist"));
    }
    // The player repeats the whole playlist; a single track is repeated as part of it.
    if ((loop != QLatin1String("None")) != (settings.repeat != 0)) {
      screen.RunCommand(kCmdRepeat);
    }
    return message.createReply();
  }
  if (player && name == QLatin1String("Rate") && value.typeId() == QMetaType::Double) {
    return message.createReply();  // only 1.0 is offered; another rate changes nothing
  }
  // A writable property gets this far only if its value had the wrong type, since the branches
  // above return in the other cases.
  const bool writable =
      player && (name == QLatin1String("Volume") || name == QLatin1String("Shuffle") ||
                 name == QLatin1String("LoopStatus") || name == QLatin1String("Rate"));
  if (writable) {
    return Error(message, kErrorInvalidArgs, QStringLiteral("a value of the wrong type"));
  }
  // The map is built just to tell a read-only name, such as "Position", from one that does not
  // exist.
  const QVariantMap known = player ? PlayerProperties(TakeState()) : RootProperties();
  if (known.contains(name)) {
    return Error(message, kErrorReadOnly, QStringLiteral("the property is read-only"));
  }
  return Error(message, kErrorUnknownProperty, QStringLiteral("no such property"));
}

// The arguments are checked before the name, so a call with arguments gets the argument error even
// if the method is unknown.
QDBusMessage MprisService::HandleRoot(const QDBusMessage& message) {
  const QString member = message.member();
  if (!message.signature().isEmpty()) {
    return Error(message, kErrorInvalidArgs, QStringLiteral("no arguments expected"));
  }
  if (member == QLatin1String("Raise")) {
    // The bus call has no arguments, so there is no activation token to hand on.
    parts_.window.OnRaise({});
    return message.createReply();
  }
  if (member == QLatin1String("Quit")) {
    // After the answer has gone: closing ends the program.
    QMetaObject::invokeMethod(
        &parts_.window, [window = &parts_.window] { window->CloseMainWindow(); },
        Qt::QueuedConnection);
    return message.createReply();
  }
  return Error(message, kErrorUnknownMethod, QStringLiteral("no such method"));
}

// Picks the action by name and signature together. The commands without arguments come first, then
// the three calls that take some; whatever remains is sorted into wrong arguments or unknown
// method at the end.
QDBusMessage MprisService::HandlePlayer(const QDBusMessage& message) {
  const QString member = message.member();
  const QString signature = message.signature();
  const QList<QVariant> args = message.arguments();
  MainWindow& window = parts_.window;
  Application& app = parts_.app;
  // Runs the action at once and only then makes the reply, so the Refresh that follows in
  // handleMessage sees the result.
  const auto command = [&message](const auto& run) {
    run();
    return message.createReply();
  };
  if (signature.isEmpty()) {
    if (member == QLatin1String("Next")) {
      return command([&window] { window.RunCommand(kCommandNextSong); });
    }
    if (member == QLatin1String("Previous")) {
      return command([&window] { window.RunCommand(kCommandPreviousSong); });
    }
    if (member == QLatin1String("PlayPause")) {
      return command([&window] { window.RunCommand(kCommandPlayPause); });
    }
    if (member == QLatin1String("Pause")) {
      return command([&app] { app.PausePlayback(); });
    }
    if (member == QLatin1String("Stop")) {
      return command([&app] { app.StopPlayback(); });
    }
    if (member == QLatin1String("Play")) {
      return command([&app, &window] {
        const PlayerState state = app.Engine().GetState();
        // The command serves both play and pause, so it is held back while a song plays or starts;
        // otherwise Play could pause it.
        if (state == PlayerState::Stopped || state == PlayerState::Paused) {
          window.RunCommand(kCommandPlayPause);
        }
      });
    }
  }
  if (member == QLatin1String("Seek") && signature == QLatin1String("x")) {
    const MediaState state = TakeState();
    // When seeking is impossible the call is still answered normally and nothing moves.
    if (state.canSeek) {
      const std::optional<int64_t> target =
          SeekTarget(state.positionUs, args[0].toLongLong(), state.lengthUs);
      if (target) {
        SeekTo(*target);
      } else {
        // A seek beyond the end acts like Next, as MPRIS asks for.
        window.RunCommand(kCommandNextSong);
      }
    }
    return message.createReply();
  }
  if (member == QLatin1String("SetPosition") && signature == QLatin1String("ox")) {
    const MediaState state = TakeState();
    // An id that does not parse yields an empty optional, which equals no entry, so the comparison
    // below also rejects malformed ids and the "no track" path.
    const QString trackId = args[0].value<QDBusObjectPath>().path();
    const int64_t position = args[1].toLongLong();
    // A request for another track, or a position outside the song, is ignored.
    if (state.canSeek && MprisTrackEntry(trackId) == state.entry && position >= 0 &&
        position <= state.lengthUs) {
      SeekTo(position);
    }
    return message.createReply();
  }
  if (member == QLatin1String("OpenUri") && signature == QLatin1String("s")) {
    const QUrl url(args[0].toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String(kFileScheme) ||
        url.toLocalFile().isEmpty()) {
      return Error(message, kErrorNotSupported, QStringLiteral("only file URIs can be opened"));
    }
    // Takes the same way as a file handed over by a later start of the program.
    window.OnHandOver(FromQt(url.toLocalFile()));
    return message.createReply();
  }
  // Only calls whose signature did not fit reach this test: Seek with a string gets the argument
  // error, while an unlisted name gets "no such method".
  if (member == QLatin1String("Next") || member == QLatin1String("Previous") ||
      member == QLatin1String("PlayPause") || member == QLatin1String("Pause") ||
      member == QLatin1String("Stop") || member == QLatin1String("Play") ||
      member == QLatin1String("Seek") || member == QLatin1String("SetPosition") ||
      member == QLatin1String("OpenUri")) {
    return Error(message, kErrorInvalidArgs, QStringLiteral("wrong arguments"));
  }
  return Error(message, kErrorUnknownMethod, QStringLiteral("no such method"));
}

// Moves the loaded song to a position, in whole seconds. The position is first written to the
// playback link, then the player screen is told to seek to it, so these two steps cannot be
// swapped.
void MprisService::SeekTo(int64_t positionUs) {
  PlaybackLink& link = parts_.app.Playback();
  // The last second stays playable: in a 240 s song a request for 240 s lands on 239. With a
  // duration of 0 the limit is 0 rather than -1, which keeps the clamp's bounds in order.
  const int32_t lastSecond = std::max(link.loadedDurationSec - 1, 0);
  link.playPositionSec =
      static_cast<int32_t>(std::clamp<int64_t>(positionUs / kUsPerSecond, 0, lastSecond));
  parts_.window.Player().SeekToPlayPosition();
  // Reports the position held by the link after the seek, not the one asked for: a request for
  // 125.7 s is announced as 125 s.
  const int64_t reached = static_cast<int64_t>(link.playPositionSec) * kUsPerSecond;
  EmitSeeked(reached);
  // The jump is reported; the next look at the player starts from here.
  if (last_) {
    // Without this the Refresh at the end of the same request would notice the jump itself and
    // send Seeked a second time.
    last_->positionUs = reached;
    sinceLast_.restart();
  }
}

}  // namespace qv
