// The "Midi Set" button. The setup dialog (output device, colours, lyric font,
// auto flags) comes with its own work; until then the button does nothing.
#include "app/QuorvanSoloMidiPlayer.h"

void TMidiForm::SetupButtonClick()
{
}
