#pragma once

#include "skin/Skin.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

// Composes into the background every slider of the skin that shows slider value index. A
// slider element that carries no index shows no value and is left alone.
void ComposeSlidersWithIndex(SkinDrawing& drawing, const SkinData& skin, int index);

// Composes every slider that shows a value; run after each skin load, whose fresh background
// holds only the skin picture.
void ComposeAllSliders(SkinDrawing& drawing, const SkinData& skin);

// The observer that keeps the background in step with the slider values. drawing and skin
// must outlive the Skin state it is installed on (or be replaced before they go).
Skin::SliderObserver MakeSliderComposer(SkinDrawing& drawing, const SkinData& skin);

}  // namespace qv
