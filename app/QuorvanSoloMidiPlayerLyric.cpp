// The lyric window's connection to the player window: which window shows the
// song's lyric, where the lyric comes from, and the Lyric button.
//
// The lyric window itself (TShowLyricForm) is not part of the program yet. Until
// it is, no lyric window exists: every song counts as one without timed lyric
// (LyricSource 99), and the helpers below answer for a window that is not there.
// The lyric work replaces this file's bodies; the callers stay as they are.
#include "app/QuorvanSoloMidiPlayer.h"

void TMidiForm::InitShowLyric()
{
    // Rebuilds the lyric window for FMidiFileName and detects its lyric source.
    LyricSource = 99;
}

void TMidiForm::LyricButtonClick()
{
    if (!LyricWindowExists())
        return;
}

bool TMidiForm::LyricWindowExists() const
{
    return false;
}

bool TMidiForm::LyricWindowVisible() const
{
    return false;
}

void TMidiForm::SetLyricTimerEnabled(bool)
{
}

void TMidiForm::FocusLyricText()
{
}

void TMidiForm::FocusLyricWindow()
{
}

void TMidiForm::HideLyricWindow()
{
}
