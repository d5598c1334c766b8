// The player window's practice tools: what the window does for them when a song
// has been opened (the mute window's channel view learns the song's channels).
#include "app/QuorvanSoloMidiPlayer.h"

#include "app/QuorvanTrackEditSoloPlayer.h"
#include "song/GeneralMidi.h"

using namespace vendrel;

void TMidiForm::SongOpened()
{
    TrackEditSolo->SetSongChannels(MidiData1.Active() ? FirstPrograms(MidiData1) : std::vector<TChannelProgram>{});
}
