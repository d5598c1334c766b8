// The player window's settings. The settings file and the file-type registration
// come with their own work; until then every start uses the defaults and nothing
// is written.
#include "app/QuorvanSoloMidiPlayer.h"

#include "app/MidiFormLook.h"
#include "app/WindowSupport.h"
#include "widgets/SRGradient.h"

#include <QCoreApplication>
#include <QLabel>

void TMidiForm::LoadIni()
{
    FProgramDir = vendrel::PathBytes(QCoreApplication::applicationDirPath()) + "/";
    FOutputPort = 0;
    move(0, 0);
    FMidiFileName.clear();
    SRGradient1->SetStartColor(vendrel::MidiFormLook::GradientStart);
    SRGradient1->SetEndColor(vendrel::MidiFormLook::GradientEnd);
    FAutoStart = false;
    FAutoShow = false;
    if (FLyricFont)
        *FLyricFont = vendrel::LyricFontSettings{};
    Label13->setText(QStringLiteral("0"));
    if (!FMidiFileName.empty())
        OpenMidi(FMidiFileName);
}

void TMidiForm::SaveIni()
{
}
