#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class Application;
class MainWindow;
class SongInfoSource;

// The names the player uses on the session bus.
inline constexpr char kMprisServicePrefix[] = "org.mpris.MediaPlayer2.quorvane";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
inline constexpr char kMprisTrackPathPrefix[] = "/org/quorvane/Quorvane/Track/";
inline constexpr char kMprisNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
inline constexpr char kDesktopEntryName[] = "org.quorvane.Quorvane";

// What the media controls show, taken from the player at one moment. Two snapshots that
// differ in a property give that property's change.
struct MediaState {
  QString playbackStatus;  // "Playing", "Paused" or "Stopped"
  QString loopStatus;      // "None" or "Playlist"
  bool shuffle = false;
  double volume = 0.0;
  QVariantMap metadata;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  int32_t entry = -1;      // the playlist entry the metadata describes, -1 for none
  int64_t positionUs = 0;  // the play position
  int64_t lengthUs = 0;    // 0 when not known
  QString trackId;         // the object path of the entry
};

// The track id of a playlist entry, and the entry of a track id (nothing for another path).
QString MprisTrackId(int32_t entry);
std::optional<int32_t> MprisTrackEntry(const QString& trackId);

// Where a Seek by offsetUs from positionUs lands: clamped at 0 at the start; nothing when it
// passes the end of a song of lengthUs (the next song is then chosen instead).
std::optional<int64_t> SeekTarget(int64_t positionUs, int64_t offsetUs, int64_t lengthUs);

// The MPRIS media controls on the session bus: the desktop's sound menu, media keys, a phone
// shell's lock screen and playerctl see and drive the player through them. Every request goes
// through the same operations as the player's own screens and the -cmd commands. Changes are
// noticed by looking at the player (Refresh, a few times a second) and reported with
// PropertiesChanged; a jump of the play position is reported with Seeked.
class MprisService : public QDBusVirtualObject {
 public:
  struct Parts {
    Application& app;
    MainWindow& window;
    SongInfoSource& songInfo;
  };

  // Registers the object and asks for the bus name org.mpris.MediaPlayer2.quorvane, or one
  // with an instance suffix when another player of ours holds it. Null when the connection
  // is not connected. Nothing here waits for the bus.
  static std::unique_ptr<MprisService> Start(Parts parts, QDBusConnection bus);
  ~MprisService() override;

  // Looks at the player now and reports what changed.
  void Refresh();
  // The bus name once the bus granted one; empty before.
  const QString& ServiceName() const { return serviceName_; }

  // QDBusVirtualObject
  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  MprisService(Parts parts, QDBusConnection bus);

  void RequestName(const QString& name, bool withSuffixNext);
  MediaState TakeState();
  QVariantMap Metadata(int32_t entry, int64_t lengthUs);
  QVariantMap RootProperties() const;
  QVariantMap PlayerProperties(const MediaState& state) const;
  QDBusMessage HandleProperties(const QDBusMessage& message);
  QDBusMessage HandleRoot(const QDBusMessage& message);
  QDBusMessage HandlePlayer(const QDBusMessage& message);
  QDBusMessage SetProperty(const QDBusMessage& message, const QString& interface,
                           const QString& name, const QVariant& value);
  void SeekTo(int64_t positionUs);
  void EmitChanges(const MediaState& now);
  void EmitSeeked(int64_t positionUs);

  Parts parts_;
  QDBusConnection bus_;
  QString serviceName_;
  QStringList mimeTypes_;
  std::optional<MediaState> last_;
  QElapsedTimer sinceLast_;
  // The labels, tags and cover of the entry last described, read again only when it changes.
  QString cachedPath_;
  QVariantMap cachedTags_;
};

}  // namespace qv
