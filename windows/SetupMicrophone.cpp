// The setup dialog's microphone section: the singer's microphone for the stage's
// pitch lane, off by default, else one of the sound server's sources (the monitors
// of its outputs too, marked so, for checking by ear or by a recording).
#include "windows/QuorvanSoloPlayerIO.h"

#include "platform/MicrophoneStream.h"
#include "windows/WindowFonts.h"
#include "windows/WindowLabels.h"

#include <QComboBox>
#include <QLabel>

using namespace vendrel;

void TSetupDialog::CreateMicrophoneControls(int Top)
{
    const QFont Arial11 = ArialFont(11);
    MicrophoneLabel = MakeLabel(this, tr("Microphone"), 16, Top + 4, Arial11);
    MicrophoneBox = new QComboBox(this);
    MicrophoneBox->setObjectName(QStringLiteral("MicrophoneBox"));
    MicrophoneBox->setAccessibleName(tr("Microphone"));
    MicrophoneBox->setFont(Arial11);
    MicrophoneBox->setGeometry(90, Top, width() - 90 - 16, 20);
    MicrophoneBox->addItem(tr("Off"), QString());
    for (const AudioSource& Source : AudioSources()) {
        const QString Text = QString::fromStdString(Source.Description.empty() ? Source.Name : Source.Description);
        MicrophoneBox->addItem(Source.Monitor ? Text + tr(" (output's sound)") : Text, QString::fromStdString(Source.Name));
    }
}

void TSetupDialog::PresetMicrophone(const std::string& Source)
{
    const int At = MicrophoneBox->findData(QString::fromStdString(Source));
    if (At >= 0) {
        MicrophoneBox->setCurrentIndex(At);
        return;
    }
    // A microphone not plugged in now: kept, and taken again once it is back.
    MicrophoneBox->addItem(QString::fromStdString(Source) + tr(" (not connected)"), QString::fromStdString(Source));
    MicrophoneBox->setCurrentIndex(MicrophoneBox->count() - 1);
}

std::string TSetupDialog::ChosenMicrophone() const
{
    return MicrophoneBox->currentData().toString().toStdString();
}
