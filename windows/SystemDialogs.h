#pragma once
// The system's colour and font dialogs as the setup dialog uses them, each
// replaceable by a hook so that tests never wait for anyone to click.
//
//   if (auto Chosen = vendrel::RunColorDialog(this, Last)) Gradient->SetStartColor(*Chosen);
//   vendrel::RunFontDialog(this, Font);    // edits name, size and colour; false when cancelled
//
// Window thread only.

#include "session/Settings.h"
#include "widgets/Colors.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vendrel {

// The colour dialog opened at Initial: the colour the user confirmed, or nothing
// when the dialog was cancelled.
std::optional<Color24> RunColorDialog(QWidget* Parent, Color24 Initial);

// The font dialog opened at Font's name, size (points) and colour. On OK Font takes
// the chosen ones and the result is true; cancelled, Font stays as it was. Qt's
// font dialog has no colour, so a colour button is added among its effects.
bool RunFontDialog(QWidget* Parent, LyricFontSettings& Font);

// The file dialog for a SoundFont (.sf2, .sf3), opened at Current's folder: the
// file the user chose, or nothing when cancelled.
std::optional<std::string> RunSoundFontDialog(QWidget* Parent, const std::string& Current);

// Hooks standing in for the dialogs (tests). An empty hook restores the real one.
// Each setter returns the hook it replaces.
using TColorDialogHook = std::function<std::optional<Color24>(QWidget* Parent, Color24 Initial)>;
using TFontDialogHook = std::function<bool(QWidget* Parent, LyricFontSettings& Font)>;
TColorDialogHook SetColorDialogHook(TColorDialogHook Hook);
TFontDialogHook SetFontDialogHook(TFontDialogHook Hook);
using TSoundFontDialogHook = std::function<std::optional<std::string>(QWidget* Parent, const std::string& Current)>;
TSoundFontDialogHook SetSoundFontDialogHook(TSoundFontDialogHook Hook);

} // namespace vendrel
