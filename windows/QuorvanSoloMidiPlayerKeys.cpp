// The player window's key map and its value controls: the transposer, the typed
// tempo entry, the focus colouring, the volume through the system mixer, stepping
// the position from the position display, dragging and the mute window's place.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/MidiFormLook.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "widgets/ScreenPlacement.h"
#include "windows/WindowDrag.h"
#include "common/ShortStrings.h"
#include "platform/Mixer.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QSlider>

using namespace vendrel;

namespace {

// One step of the volume spin in units of the mixer control.
constexpr int VolumeStep = 516;

void Invert(TLbSpeedButton* Button)
{
    Button->SetDown(!Button->Down());
}

} // namespace

// ---------------------------------------------------------------------------
// Key map

bool TMidiForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextChild();
        return true;
    case Qt::Key_Space:
        if (PlayButton->Down()) {
            PauseButton->SetDown(true);
            PauseButtonClick();
        } else {
            PlayButtonClick();
        }
        return true;
    case Qt::Key_A:
        raise();
        activateWindow();
        break;
    case Qt::Key_B:
        if (TrackEditSolo->isVisible()) {
            TrackEditSolo->raise();
            TrackEditSolo->activateWindow();
        }
        break;
    case Qt::Key_C:
        FocusLyricWindow();
        break;
    case Qt::Key_F1:
        Transposervalue->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F2:
        SpinEdit1->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F3:
        Invert(CycleButton);
        break;
    case Qt::Key_F4:
        Invert(MuteButton);
        Invert(TrackEditSolo->SpeedButton2);
        TrackEditSolo->SpeedButton2Click();
        break;
    case Qt::Key_F5:
        Volume->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F6:
        Invert(LyricButton);   // momentary too: let up after its action, as F9 does
        LyricButtonClick();
        LyricButton->SetDown(false);
        break;
    case Qt::Key_F7:
        Invert(MuteButton);
        MuteButtonClick();
        break;
    case Qt::Key_F8:
        if (Shift & Qt::ControlModifier) {   // Ctrl+F8: the song library
            LibraryButtonClick();
            break;
        }
        // The Mute button's down state remembers which of the two comes next.
        Invert(MuteButton);
        if (MuteButton->Down()) {
            Invert(TrackEditSolo->SpeedButton1);
            TrackEditSolo->SpeedButton1Click();
        } else {
            Invert(TrackEditSolo->SpeedButton3);
            TrackEditSolo->SpeedButton3Click();
        }
        break;
    case Qt::Key_F9:
        // Load is momentary: the key shows it pressed while its action runs, and
        // lets it up again, as a mouse press does.
        Invert(OpenButton);
        OpenButtonClick();
        OpenButton->SetDown(false);
        break;
    case Qt::Key_F10:
        Invert(EndeButton);
        EndeButtonClick();
        break;
    case Qt::Key_F12:
        QueueButtonClick();
        break;
    case Qt::Key_PageDown:
        // Consumed: the focused spin would otherwise step by ten as well.
        NextSong();
        return true;
    case Qt::Key_PageUp:
        PreviousSong();
        return true;
    case Qt::Key_F11:
        LyricStageToggle();
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Transposer

void TMidiForm::TransposervalueChange()
{
    const int Value = Transposervalue->Value();
    MidiPlayer1.Iterator().SetTransposeOn(Value != 0);
    MidiPlayer1.AllNotesOff();
    MidiPlayer1.Iterator().SetTranspose(static_cast<int8_t>(static_cast<uint8_t>(Value & 0xFF)));
}

void TMidiForm::TransposervalueClick()
{
    Transposervalue->SetValue(0);
    MidiPlayer1.Iterator().SetTransposeOn(false);
    MidiPlayer1.AllNotesOff();
}

// ---------------------------------------------------------------------------
// Tempo entry: typing into the spin is disabled, so digits go to the overlay Edit1

void TMidiForm::SpinEdit1Click()
{
    OpenTempoEntry(QString::number(SpinEdit1->Value()), true);
}

void TMidiForm::SpinEdit1KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key < Qt::Key_0 || Key > Qt::Key_9 || Shift.testFlag(Qt::KeypadModifier))
        return;
    OpenTempoEntry(QString(QChar(u'0' + (Key - Qt::Key_0))), false);
}

void TMidiForm::OpenTempoEntry(const QString& Text, bool SelectAll)
{
    Edit1->setText(Text);
    Edit1->move(Edit1->x(), SpinEdit1->y());
    FEdit1SelectAll = SelectAll;
    Edit1->show();
    Edit1->raise();
    if (SelectAll) {
        Edit1->selectAll();
    } else {
        Edit1->deselect();
        Edit1->setCursorPosition(int(Text.size()));
    }
    Timer1.SetEnabled(false);
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TMidiForm::Edit1Exit()
{
    if (!Edit1->isVisible())
        return;
    SpinEdit1->SetValue(ParseLeadingInt(Edit1->text().toStdString()));
    Edit1->hide();
    Timer1.SetEnabled(true);
    SpinEdit1->setFocus(Qt::OtherFocusReason);
}

bool TMidiForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Edit1) {
        if (Event->type() == QEvent::FocusIn && FEdit1SelectAll) {
            Edit1->selectAll();
        } else if (Event->type() == QEvent::FocusOut) {
            // Another window coming to the front takes no focus from the overlay.
            const Qt::FocusReason Reason = static_cast<QFocusEvent*>(Event)->reason();
            if (Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason)
                Edit1Exit();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Focus colouring

void TMidiForm::Timer1Timer()
{
    const QWidget* Active = focusWidget();
    const std::pair<TSpinEdit*, Color24> Controls[] = {{Transposervalue, MidiFormLook::TransposerNormal},
                                                       {Volume, MidiFormLook::VolumeNormal},
                                                       {SpinEdit1, MidiFormLook::TempoNormal}};
    for (const auto& [Control, Normal] : Controls)
        Control->SetColor(Control == Active ? MidiFormLook::FocusRed : Normal);
}

// ---------------------------------------------------------------------------
// Volume: the spin in steps of 516 control units, the track bar in control units

void TMidiForm::VolumeChange()
{
    // The spin following the track bar does not move the track bar back to a whole
    // step: the mixer keeps the value it has (774 stays 774, the spin shows 1).
    if (FVolumeFollowsTrackBar)
        return;
    VolumeLR->setValue(Volume->Value() * VolumeStep);
}

void TMidiForm::VolumeLRChange()
{
    const int Position = VolumeLR->value();
    if (FMixer) {
        FMixer->SetValue(0, Position);
        FMixer->SetValue(1, Position);
    }
    FVolumeFollowsTrackBar = true;
    Volume->SetValue(Position / VolumeStep);
    FVolumeFollowsTrackBar = false;
}

void TMidiForm::MixerControlChange()
{
    if (FMixer && FMixer->Available())
        VolumeLR->setValue(FMixer->Value(0));
}

// ---------------------------------------------------------------------------
// Position stepping: left button back, any other forward, never past the last bar

void TMidiForm::PosDisplayBoxClicked(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int Box)
{
    if (!FPlayerRunning)
        return;
    int32_t Bar = 0, Beat = 0, Tick = 0;
    MidiPlayer1.GetBarBeatTick(Bar, Beat, Tick);
    const int32_t Step = Button == Qt::LeftButton ? -1 : 1;
    if (Bar + Step <= SongEndBar) {
        switch (Box) {
        case 0: MidiPlayer1.SetBarBeatTick(Bar + Step, Beat, Tick); break;
        case 1: MidiPlayer1.SetBarBeatTick(Bar, Beat + Step, Tick); break;
        case 2: MidiPlayer1.SetBarBeatTick(Bar, Beat, Tick + Step); break;
        default: break;
        }
    }
    DisplayCurrentPosition();
}

// ---------------------------------------------------------------------------
// The window and the mute window

void TMidiForm::SRGradient1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    BeginWindowDrag(this, SRGradient1, SRGradient1->mapToGlobal(QPoint(X, Y)), Button);
}

void TMidiForm::MuteButtonClick()
{
    TrackEditSolo->SRGradient1->SetStartColor(SRGradient1->StartColor());
    TrackEditSolo->SRGradient1->SetEndColor(SRGradient1->EndColor());
    const QRect Frame = frameGeometry();
    TrackEditSolo->resize(width(), TrackEditSolo->height());
    TrackEditSolo->move(BelowOrAboveOnScreen(Frame, FrameSize(TrackEditSolo), Frame.left()));
    TrackEditSolo->setVisible(!TrackEditSolo->isVisible());
    if (TrackEditSolo->isVisible())
        TrackEditSolo->raise();
}
