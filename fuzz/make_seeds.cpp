// fuzz_make_seeds OUT_DIR: writes the seed corpora of the fuzz targets with the program's own
// encoders, one folder a target (OUT_DIR/config, OUT_DIR/playlist, ...). Small files on
// purpose: the fuzzers grow them.

#include <zlib.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyCodes.h"
#include "app/Settings.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "playlist/PlaylistFile.h"
#include "resources/BuiltInStrings.h"
#include "screens/EqualizerPresets.h"
#include "settings/KeyMap.h"
#include "skin/SkinWriter.h"
#include "skin/StringTable.h"
#include "skin/TestJpeg.h"

namespace {

namespace fs = std::filesystem;
using qv::FromUtf8;

// Builds small skins, settings, playlists and other inputs in memory, encodes them or spells out
// their bytes, and stores them in one folder for each target. The generator functions share only
// this output root, which main sets before it calls the first of them. Some generators write
// through Write, others hand a path from Folder to a save function that creates the file itself.
fs::path g_out;

// Creating a folder that already exists is no error, so generators ask for the same one
// repeatedly.
fs::path Folder(const std::string& target) {
  fs::create_directories(g_out / target);
  return g_out / target;
}

// The prefix lands ahead of the bytes, for targets that take leading bytes of the input as
// parameters. A file of the same name is replaced.
void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes,
           const std::vector<uint8_t>& prefix = {}) {
  std::ofstream out(Folder(target) / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(prefix.data()),
            static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

qv::SkinImage Solid(int width, int height, Qt::GlobalColor color) {
  QImage image(width, height, qv::kSkinImageFormat);
  image.fill(color);
  return qv::SkinImage{true, width, height, image};
}

// A small skin with one element of every kind and short tables.
qv::SkinBody SmallSkin(int width, int height) {
  qv::SkinBody body;
  body.mainImage = Solid(width, height, Qt::darkBlue);
  // The picture is 6 by 4, matching the third and fourth numbers of the element.
  qv::SkinElement button{qv::kSkinButton, {2, 2, 6, 4, 9}, {Solid(6, 4, Qt::magenta)}};
  qv::SkinElement text{qv::kSkinText, {0, 10, 20, 6, 0, 8, 0x00FFFFFF, 1, 1, 1}, {}};
  qv::SkinElement wheel{qv::kSkinJogWheel, {12, 18, 6, 1, 2, 0, 0, 1, 4, 12, 2, 1}, {}};
  // Of the fifteen images only 0, 7 and 14 get a picture; the other twelve stay empty, so the seed
  // holds both kinds.
  for (int i = 0; i < 15; ++i) {
    wheel.images.push_back(i % 7 == 0 ? Solid(3, 3, Qt::red) : qv::SkinImage{});
  }
  qv::SkinElement slider{
      qv::kSkinSlider, {2, 26, 16, 2, 1, 0}, {Solid(16, 2, Qt::green), Solid(3, 3, Qt::magenta)}};
  qv::SkinElement art{qv::kSkinAlbumArt, {14, 2, 8, 8, 0}, {}};
  body.elements = {button, text, wheel, slider, art};
  body.colors = {0x00FFFFFF, 0x00000000, 0x00FF8800};
  body.metrics = {12, 8, 1, 14, 7, 0, 9};
  body.iconSize = 4;
  // The picture's side equals iconSize; the second icon is left empty on purpose, as an entry
  // without a picture.
  body.icons = {Solid(4, 4, Qt::yellow), qv::SkinImage{}};
  return body;
}

void Gzip(const fs::path& path, const std::vector<uint8_t>& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  // Closing flushes the remaining compressed data and writes the gzip trailer, so the file is
  // complete only after this call.
  gzclose(file);
}

void Skins() {
  std::vector<uint8_t> single;
  qv::WriteSkinBody(SmallSkin(24, 32), single);
  Write("skin", "single-24x32.sk2", single);
  std::vector<uint8_t> landscape;
  qv::WriteSkinBody(SmallSkin(32, 24), landscape);
  // Each variant's width and height repeat those its body was built with, 24x32 and 32x24.
  const qv::SkinVariantBody variants[] = {{24, 32, single}, {32, 24, landscape}};
  std::vector<uint8_t> container;
  qv::WriteSkinContainer(variants, container);
  Write("skin", "container.sk2", container);
  // The same bytes go out again compressed, so the skinpack seeds unpack to exactly the skin
  // seeds.
  Gzip(Folder("skinpack") / "single.sk2.gz", single);
  Gzip(Folder("skinpack") / "container.sk2.gz", container);
}

void Config() {
  const fs::path file = Folder("config") / "defaults.dat";
  qv::Settings settings;
  qv::ApplyDefaults(settings);
  qv::SaveSettings(settings, FromUtf8(file.string()));
  // The same settings object is reused, so changed.dat differs from defaults.dat in just these
  // three fields.
  settings.shuffle = 1;
  settings.volumePercent = 35;
  qv::SetFieldText(settings.skinFile, u"midnight.sk2");
  qv::SaveSettings(settings, FromUtf8((Folder("config") / "changed.dat").string()));
}

void Playlists() {
  std::vector<uint8_t> bytes;
  qv::EncodePlaylistFile({}, {}, bytes);
  Write("playlist", "empty.qpl", bytes);
  const std::vector<qv::PlaylistEntry> entries = {
      {u"/music/a.mp3", 0, 0}, {u"/music/B\u00E4r.ogg", 0, 0}, {u"/music/c.wav", 0, 0}};
  qv::EncodePlaylistFile({1, true, 2, 75}, entries, bytes);
  Write("playlist", "three-resume.qpl", bytes);
}

void Keys() {
  qv::KeyMap keys;
  keys.Bindings() = qv::DefaultKeyBindings();
  keys.Save(FromUtf8((Folder("keys") / "defaults.dat").string()));
  // Replaces the defaults rather than adding to them: chord.dat holds a single binding, two key
  // codes together for command 2.
  keys.Bindings() = {{qv::KeyCombination::Of({17, 39}), 2}};
  keys.Save(FromUtf8((Folder("keys") / "chord.dat").string()));
}

void Presets() {
  qv::EqualizerPreset rock;
  rock.name = u"Rock";
  rock.preamp = 28;
  rock.bands = {40, 36, 31, 28, 26, 28, 31, 36, 40, 42};
  qv::EqualizerPreset flat;
  flat.name = u"Flat";
  flat.bands.fill(31);
  std::vector<uint8_t> bytes;
  qv::EncodePresets({rock, flat}, bytes);
  Write("presets", "two.eql", bytes);
}

void Languages() {
  std::vector<std::u16string> english;
  // An entry's position is its string number, so the texts must be added in index order.
  for (int i = 0; i < qv::kUiStringCount; ++i) {
    english.emplace_back(qv::BuiltInUiString(i));
  }
  std::vector<uint8_t> bytes;
  qv::EncodeLanguageFile(english, bytes);
  Write("language", "english.qlg", bytes);
  // Only three entries, far fewer than kUiStringCount. The language target still requires a text
  // for every index after such a load, which makes this the seed for a short table.
  const std::vector<std::u16string> few = {u"Deutsch", u"Medien", u"Zuf\u00E4llig"};
  qv::EncodeLanguageFile(few, bytes);
  Write("language", "few.qlg", bytes);
}

void RegistryValues() {
  // The one-byte prefix differs with the kind of value: 1 before the string, 4 before the number,
  // 3 before the binary data.
  Write("registry", "string", qv::StringValueBytes(u"/home/user/Musik/"), {1});
  Write("registry", "number", {0x2A, 0, 0, 0}, {4});
  Write("registry", "binary", {0xDE, 0xAD, 0xBE, 0xEF}, {3});
}

void PluginTables() {
  // After the first four bytes come the letters of "flac", each followed by a zero byte, as in
  // little-endian UTF-16.
  Write("plugintable", "small", {3, 0, 0, 0, 'f', 0, 'l', 0, 'a', 0, 'c', 0});
  Write("plugintable", "text", std::vector<uint8_t>(600, 'x'));
  // Both versions right and every slot set, then one slot missing: taken, then refused.
  Write("plugintable", "whole", {0x01, 0x01, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0});
  // Differs from the seed above in one bit: 0xFB is 1111 1011, so bit 2 of the second mask byte is
  // clear, which is bit 10 counted from the start of the mask.
  Write("plugintable", "one-missing", {0x01, 0x01, 0, 0, 2, 0, 0, 0, 0xFF, 0xFB, 0x0F, 0});
}

void Jpegs() {
  const fs::path folder = Folder("jpeg");
  // Coordinates run to 15 in the largest picture, so the samples reach at most 15 * 16 = 240 and
  // stay within a byte.
  const auto gradient = [](int x, int y) { return qv::JpegSample{x * 16, y * 16, 128}; };
  qv::WriteTestJpeg(folder / "baseline.raw", 16, 16, JCS_RGB, 3, gradient);
  qv::WriteTestJpeg(folder / "progressive.raw", 16, 16, JCS_RGB, 3, gradient, true);
  qv::WriteTestJpeg(folder / "gray.raw", 8, 8, JCS_GRAYSCALE, 1, gradient);
  // The target takes the element's size from the first two bytes.
  for (const char* name : {"baseline", "progressive", "gray"}) {
    const fs::path raw = folder / (std::string(name) + ".raw");
    // The target adds one to each prefix byte, so 7, 7 asks for an element of 8 by 8 pixels.
    Write("jpeg", std::string(name) + ".jpg", ReadAll(raw), {7, 7});
    // The raw file is only a stepping stone; left behind, it would join the corpus without its
    // size bytes.
    fs::remove(raw);
  }
}

void MimeApps() {
  // The view ends before the literal's terminating zero, so none is written and a missing final
  // newline stays missing.
  const auto text = [](std::string_view lines) {
    return std::vector<uint8_t>(lines.begin(), lines.end());
  };
  Write("mimeapps", "usual",
        text("[Added Associations]\naudio/flac=vlc.desktop;\n\n[Default Applications]\n"
             "audio/mpeg=vlc.desktop;rhythmbox.desktop;\n# a comment\ntext/plain=gedit.desktop\n"));
  // Also has spaces around one equals sign and the same key twice with different values.
  Write("mimeapps", "crlf-no-final-newline",
        text("[Default Applications]\r\naudio/mpeg = a.desktop;\r\naudio/mpeg=b.desktop"));
  // The group heading appears twice, with a different key under each.
  Write("mimeapps", "two-groups",
        text("[Default Applications]\naudio/ogg=a.desktop;\n[Default Applications]\n"
             "audio/mpeg=b.desktop;\n"));
  Write("mimeapps", "no-group", text("[Removed Associations]\naudio/mpeg=c.desktop;\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT_DIR\n");
    return 2;
  }
  // Taken before the application object exists, since QGuiApplication may remove arguments it
  // recognises from argv.
  g_out = argv[1];
  QGuiApplication application(argc, argv);  // skin pictures are QImages
  Skins();
  Config();
  Playlists();
  Keys();
  Presets();
  Languages();
  RegistryValues();
  PluginTables();
  Jpegs();
  MimeApps();
  return 0;
}
