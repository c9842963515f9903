#pragma once

#include <QFont>

#include <functional>
#include <string>
#include <vector>

#include "audio/EngineTypes.h"
#include "screens/EqualizerPresets.h"
#include "screens/ItemList.h"
#include "screens/ScreenHost.h"

class QPainter;

namespace qv {

class PlayerEngine;
class SkinData;
struct PlainPalette;

// Sliders of the equalizer screen: 0 the preamplifier, 1 to 10 the bands from 60 Hz to 16 kHz.
constexpr int kEqualizerColumnCount = 1 + kEqualizerBandCount;
constexpr int kNoEqualizerColumn = -1;

// Where the parts of the equalizer screen lie on a client area of width x height when text
// is textHeight pixels high (integer arithmetic, truncating).
struct EqualizerLayout {
  int width = 0;
  int height = 0;
  int textHeight = 0;
  int panelLeft = 0;
  int panelTop = 0;
  int panelRight = 0;
  int panelBottom = 0;

  int PanelWidth() const { return panelRight - panelLeft; }
  // The centre of slider column j.
  int ColumnX(int column) const;
  int SliderTop() const { return panelTop + textHeight; }
  int SliderBottom() const { return panelBottom - 2 * textHeight; }
  // The y of a level: 0 at the slider's top, 63 at its bottom.
  int LevelY(int level) const;
  // The column whose centre is nearest to x; below 0 or above 10 beside the sliders.
  int ColumnAt(int x) const;
  // The level a pen at y sets, held to 0..63.
  int LevelAt(int y) const;
  // The on/off check box with its label: left and top inclusive, right and bottom exclusive.
  bool InCheckBox(int x, int y) const;
  int CheckBoxTop() const { return panelBottom + 3; }
  int CheckBoxSize() const { return textHeight * 3 / 2; }

 private:
  int LevelSpan() const;
};

EqualizerLayout ComputeEqualizerLayout(int width, int height, int textHeight);

// Asks the user for the name of a new preset; false when the user cancels.
using PresetNameRequest = std::function<bool(std::u16string& name)>;

// Screen 2: the preamplifier and the ten bands as vertical sliders, the on/off check box and
// the presets menu. The levels are a working copy of the engine's, handed to the engine at
// every pen up, key and menu action; the presets live in preset.eql while the screen is away.
class EqualizerScreen : public Screen {
 public:
  // Rows of the presets menu before the presets themselves.
  enum MenuRow { kRowAddPreset = 0, kRowRemovePreset = 1, kRowReset = 2, kFixedRowCount = 3 };

  EqualizerScreen(ScreenHost& host, const SkinData& skin, PlayerEngine& engine,
                  std::u16string presetFilePath, PresetNameRequest askName);

  // Screen
  void Enter() override;
  void Leave() override;
  void RedrawFull() override;
  SoftKeyLabels Labels() const override;
  void PenDown(int x, int y) override;
  void PenMove(int x, int y) override;
  void PenUp(int x, int y) override;
  void OnSoftKey(SoftKey key) override;
  void OnEvent(int event) override;
  void OnKey(int virtualKey) override;

  // State, for the window and its tests.
  const EqualizerSettings& Levels() const { return levels_; }
  const std::vector<EqualizerPreset>& Presets() const { return presets_; }
  int MarkedBand() const { return markedBand_; }
  const EqualizerLayout& Layout() const { return layout_; }
  ItemList& PresetMenu() { return presetMenu_; }

 private:
  void BuildPresetMenu();
  void ChooseMenuRow(int row);
  void AddPreset();
  void ApplyLevels();
  void MoveMarked(int columnStep, int levelStep);
  void MeasureLayout(int width, int height);
  void Draw(QPainter& painter);
  void DrawPanel(QPainter& painter, const PlainPalette& palette);
  void DrawColumns(QPainter& painter, const PlainPalette& palette);
  void DrawKnobs(QPainter& painter, const PlainPalette& palette);

  ScreenHost& host_;
  const SkinData& skin_;
  PlayerEngine& engine_;
  std::u16string presetFilePath_;
  PresetNameRequest askName_;

  EqualizerSettings levels_ = kEqualizerOff;
  std::vector<EqualizerPreset> presets_;
  bool presetsChanged_ = false;
  int dragBand_ = kNoEqualizerColumn;    // the slider being dragged
  int markedBand_ = kNoEqualizerColumn;  // the slider drawn with a dashed frame
  EqualizerLayout layout_;
  // The column labels' font, fitted to the text height and column spacing it was made for;
  // made again only when either changes, not at every frame of a drag.
  QFont labelFont_;
  int labelFontTextHeight_ = -1;
  int labelFontSpacing_ = -1;
  ItemList presetMenu_;
};

}  // namespace qv
