// The player window's key map and its value controls: the transposer, the typed
// tempo entry, the focus colouring, the volume through the system mixer, stepping
// the position from the position display, dragging and the mute window's place.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/MidiFormLook.h"
#include "windows/PlayerKeys.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "widgets/ScreenPlacement.h"
#include "windows/WindowDrag.h"
#include "common/ShortStrings.h"
#include "platform/Mixer.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"

#include <QApplication>

#include <QFocusEvent>
#include <QKeyEvent>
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
    // A button that Tab gave the focus takes Space and Enter itself: it clicks.
    // (Keys the lyric stage passes on come while another window has the focus.)
    QWidget* const Focused = QApplication::focusWidget();
    const bool OnButton = qobject_cast<TLbSpeedButton*>(Focused) != nullptr && isAncestorOf(Focused);
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes a typed tempo (the old one stays only on Escape or a click away).
        if (TempoEntry->isVisible() && TempoEntry->hasFocus()) {
            TempoEntryExit();
            return true;
        }
        if (OnButton)
            return false;
        // On among the value controls, past the buttons that Tab also reaches.
        for (int Step = 0; Step < 32; ++Step) {
            focusNextChild();
            if (!qobject_cast<TLbSpeedButton*>(focusWidget()))
                break;
        }
        return true;
    case Qt::Key_Space:
        if (OnButton)
            return false;
        FController->PlayPause();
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
        TransposeBox->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F2:
        TempoBox->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_F3:
        Invert(CycleButton);
        break;
    case Qt::Key_F4:
        Invert(MuteButton);
        Invert(TrackEditSolo->MuteAllButDrumsButton);
        TrackEditSolo->MuteAllButDrumsButtonClick();
        break;
    case Qt::Key_F5:
        VolumeBox->setFocus(Qt::ShortcutFocusReason);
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
            Invert(TrackEditSolo->MuteAllButton);
            TrackEditSolo->MuteAllButtonClick();
        } else {
            Invert(TrackEditSolo->UnmuteAllButton);
            TrackEditSolo->UnmuteAllButtonClick();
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
        Invert(QuitButton);
        QuitButtonClick();
        break;
    case Qt::Key_F12:
        QueueButtonClick();
        break;
    case Qt::Key_PageDown:
        // Consumed: the focused spin would otherwise step by ten as well.
        FController->NextSong();
        return true;
    case Qt::Key_PageUp:
        FController->PreviousSong();
        return true;
    case Qt::Key_F11:
        LyricStageToggle();
        break;
    default:
        break;
    }
    return false;
}

void TMidiForm::PlayerKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The value boxes take the keys that follow: the strip must have them.
    if ((Key == Qt::Key_F2 || Key == Qt::Key_F5) && !isActiveWindow()) {
        raise();
        activateWindow();
    }
    if (!PracticeKeyDown(Key))
        FormKeyDown(Key, Modifiers);
}

void TMidiForm::ForwardPlayerKeys(QWidget* Window, std::function<bool(int Key)> OwnKey)
{
    vendrel::ForwardPlayerKeys(
        Window, this, [this](int Key, Qt::KeyboardModifiers Modifiers) { PlayerKeyDown(Key, Modifiers); },
        std::move(OwnKey));
}

// ---------------------------------------------------------------------------
// Transposer: a click sets it back to 0

void TMidiForm::TransposeBoxClick()
{
    FController->ResetTranspose();
}

// ---------------------------------------------------------------------------
// Tempo entry: typing into the spin is disabled, so digits go to the overlay TempoEntry

void TMidiForm::TempoBoxClick()
{
    OpenTempoEntry(QString::number(TempoBox->Value()), true);
}

void TMidiForm::TempoBoxKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key < Qt::Key_0 || Key > Qt::Key_9 || Shift.testFlag(Qt::KeypadModifier))
        return;
    OpenTempoEntry(QString(QChar(u'0' + (Key - Qt::Key_0))), false);
}

void TMidiForm::OpenTempoEntry(const QString& Text, bool SelectAll)
{
    TempoEntry->setText(Text);
    TempoEntry->move(TempoEntry->x(), TempoBox->y());
    FTempoEntrySelectAll = SelectAll;
    TempoEntry->show();
    TempoEntry->raise();
    if (SelectAll) {
        TempoEntry->selectAll();
    } else {
        TempoEntry->deselect();
        TempoEntry->setCursorPosition(int(Text.size()));
    }
    FocusTimer.SetEnabled(false);
    TempoEntry->setFocus(Qt::OtherFocusReason);
    // A click anywhere else in the program leaves the entry: watched while it is open.
    qApp->installEventFilter(this);
}

void TMidiForm::CloseTempoEntry(bool Take)
{
    if (!TempoEntry->isVisible())
        return;
    qApp->removeEventFilter(this);
    const QString Typed = TempoEntry->text();
    // Hidden first: the focus leaving it must not close it a second time.
    TempoEntry->hide();
    if (Take)
        TempoBox->SetValue(ParseLeadingInt(Typed.toStdString()));
    FocusTimer.SetEnabled(true);
    TempoBox->setFocus(Qt::OtherFocusReason);
}

void TMidiForm::TempoEntryExit()
{
    CloseTempoEntry(true);
}

void TMidiForm::TempoEntryCancel()
{
    CloseTempoEntry(false);
}

bool TMidiForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == TempoEntry) {
        if (Event->type() == QEvent::FocusIn && FTempoEntrySelectAll) {
            TempoEntry->selectAll();
        } else if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
            TempoEntryCancel();
            return true;
        } else if (Event->type() == QEvent::FocusOut) {
            // Another window coming to the front takes no focus from the overlay;
            // Tab moves on with the typed value, as Enter does; anything else (a
            // click on another control) leaves the old value.
            const Qt::FocusReason Reason = static_cast<QFocusEvent*>(Event)->reason();
            if (Reason == Qt::TabFocusReason || Reason == Qt::BacktabFocusReason)
                TempoEntryExit();
            else if (Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason)
                TempoEntryCancel();
        }
    } else if (Event->type() == QEvent::MouseButtonPress && Watched->isWidgetType() && TempoEntry->isVisible()) {
        // Only while the entry is open (the filter is the application's then): a
        // press on anything but the entry, in any of the player's windows, even
        // on a background that takes no focus.
        if (!TempoEntry->isAncestorOf(static_cast<QWidget*>(Watched)) && Watched != TempoEntry)
            TempoEntryCancel();
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Focus colouring

void TMidiForm::FocusTimerTick()
{
    const QWidget* Active = focusWidget();
    const std::pair<TSpinEdit*, Color24> Controls[] = {{TransposeBox, MidiFormLook::TransposerNormal},
                                                       {VolumeBox, MidiFormLook::VolumeNormal},
                                                       {TempoBox, MidiFormLook::TempoNormal}};
    for (const auto& [Control, Normal] : Controls) {
        const bool Focused = Control == Active;
        Control->SetColor(Focused ? MidiFormLook::FocusRed : Normal);
        // Thin black digits on the red blur into dark red: white ones stand out.
        const QColor Digits = ToQColor(Focused ? MidiFormLook::FocusDigits : MidiFormLook::Digits);
        if (Control->palette().color(QPalette::Text) != Digits) {
            QPalette Palette = Control->palette();
            Palette.setColor(QPalette::Text, Digits);
            Control->setPalette(Palette);
        }
    }
}

// ---------------------------------------------------------------------------
// Volume: the spin in steps of 516 control units, the track bar in control units

void TMidiForm::VolumeChange()
{
    // The spin following the track bar does not move the track bar back to a whole
    // step: the mixer keeps the value it has (774 stays 774, the spin shows 1).
    if (FVolumeFollowsTrackBar)
        return;
    VolumeSlider->setValue(VolumeBox->Value() * VolumeStep);
}

void TMidiForm::VolumeSliderChange()
{
    const int Position = VolumeSlider->value();
    if (IMixer* const Mixer = FMixerBound ? VolumeMixer() : nullptr) {
        Mixer->SetValue(0, Position);
        Mixer->SetValue(1, Position);
    }
    FVolumeFollowsTrackBar = true;
    VolumeBox->SetValue(Position / VolumeStep);
    FVolumeFollowsTrackBar = false;
}

void TMidiForm::MixerControlChange()
{
    if (IMixer* const Mixer = VolumeMixer(); Mixer && Mixer->Available())
        VolumeSlider->setValue(Mixer->Value(0));
}

// ---------------------------------------------------------------------------
// Position stepping: left button back, any other forward, never past the last bar

void TMidiForm::PositionDisplayBoxClicked(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int Box)
{
    FController->StepPosition(Box, Button == Qt::LeftButton ? -1 : 1);
}

// ---------------------------------------------------------------------------
// The window and the mute window

void TMidiForm::BackgroundGradientMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    BeginWindowDrag(this, BackgroundGradient, BackgroundGradient->mapToGlobal(QPoint(X, Y)), Button);
}

void TMidiForm::MuteButtonClick()
{
    TrackEditSolo->BackgroundGradient->SetStartColor(BackgroundGradient->StartColor());
    TrackEditSolo->BackgroundGradient->SetEndColor(BackgroundGradient->EndColor());
    const QRect Frame = frameGeometry();
    TrackEditSolo->resize(width(), TrackEditSolo->height());
    TrackEditSolo->move(BelowOrAboveOnScreen(Frame, FrameSize(TrackEditSolo), Frame.left()));
    TrackEditSolo->setVisible(!TrackEditSolo->isVisible());
    if (TrackEditSolo->isVisible())
        TrackEditSolo->raise();
}
