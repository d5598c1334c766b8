/*
 * Builds the mute window and keeps its tick boxes and solo switches in step with the playback
 * controller, which holds the mutes. A tick by the user runs through BoxToggled and MutesChanged,
 * which sends all 16 flags to the controller; the bulk buttons take the same path through
 * SetBoxes. In the other direction the controller calls OnValuesChanged, and ShowMutes writes its
 * flags into the boxes with FApplyingTicks set, so they are not sent back. Channels count from 1
 * in names and arguments, and sit at index N - 1 in the arrays.
 */
#include "windows/QuorvanTrackEditSoloPlayer.h"

#include "windows/KeyPreview.h"
#include "windows/WindowDrag.h"
#include "windows/WindowFonts.h"
#include "windows/WindowLabels.h"
#include "engine/cmpMidiPlayer.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>

using namespace vendrel;

namespace {

constexpr int DesignWidth = 672;
constexpr int StripHeight = 64;     // the boxes and bulk buttons
// The channel view starts at 66 and its four rows of 17 px end at 134, which leaves 4 px below.
constexpr int DesignHeight = 138;   // and the channel view below them
constexpr int BoxCount = 16;
constexpr int DrumBox = 10;                 // MIDI channel 10, the drums
constexpr Color24 DesignEndColor = 11842740;  // grey 180,180,180
constexpr Color24 ButtonDownColor = 888816;   // orange, as on the main window
constexpr int BulkGroup = 2;

} // namespace

TTrackEditSolo::TTrackEditSolo(PlaybackController& Controller, QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FController(Controller),
      FRefreshTimer(this)
{
    // ShowMutes uses the boxes and switches without a null test, so no notification may come
    // before CreateControls has made them.
    FController.AddListener(this);
    setObjectName(QStringLiteral("TrackEditSolo"));
    setWindowTitle(tr("TrackEditSolo"));
    setAutoFillBackground(true);
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, ToQColor(ColorSilver));
    setPalette(Palette);
    resize(DesignWidth, DesignHeight);
    CreateControls();
    new KeyPreview(this, [this](QKeyEvent* E) { return FormKeyDown(E); });
}

TTrackEditSolo::~TTrackEditSolo()
{
    // The controller outlives this window and would otherwise keep a pointer to a destroyed
    // listener.
    FController.RemoveListener(this);
}

void TTrackEditSolo::OnValuesChanged()
{
    ShowMutes();
}

void TTrackEditSolo::ShowMutes()
{
    const std::array<bool, 16>& Flags = FController.Mutes();
    // setChecked emits toggled at once for a box that changes. Without this flag BoxToggled would
    // send a half-written set of ticks to the controller as the new mutes.
    FApplyingTicks = true;
    for (int N = 1; N <= BoxCount; ++N)
        FMuteBoxes[size_t(N - 1)]->setChecked(Flags[size_t(N - 1)]);
    FApplyingTicks = false;
    // 0 stands for no solo and matches no N, so then every switch goes up.
    const int Soloed = FController.SoloChannel();
    for (int N = 1; N <= 16; ++N)
        SoloButton(N)->SetDown(N == Soloed);
}

void TTrackEditSolo::CreateControls()
{
    // Made first, because Qt stacks later siblings above earlier ones and the gradient fills the
    // whole window.
    BackgroundGradient = new TSRGradient(this);
    BackgroundGradient->setGeometry(0, 0, DesignWidth, DesignHeight);
    BackgroundGradient->SetStartColor(ColorGray);
    BackgroundGradient->SetEndColor(DesignEndColor);
    BackgroundGradient->SetStyle(TSRGradient::gsCornerBottomLeft);
    BackgroundGradient->SetDirection(TSRGradient::gdUpLeft);
    BackgroundGradient->OnMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, int X, int Y) {
        BackgroundGradientMouseDown(B, S, X, Y);
    };

    const QFont Arial11 = ArialFont(11);
    const QFont Sans11 = SansSerifFont(11);
    ChannelsLabel = MakeLabel(this, tr("Channels 1..16"), 193, 0, Arial11);

    for (int N = 1; N <= BoxCount; ++N) {
        auto* Box = new QCheckBox(tr("Ch%1").arg(N), this);
        Box->setObjectName(QStringLiteral("MuteBox%1").arg(N));
        // One box every 30 px: box 10 starts at 10 + 270 = 280, the x of its number below, and box
        // 16 ends at 477, short of the bulk buttons at 499.
        Box->setGeometry(10 + 30 * (N - 1), 18, 17, 17);
        connect(Box, &QCheckBox::toggled, this, [this] { BoxToggled(); });
        FMuteBoxes[size_t(N - 1)] = Box;
    }

    // The numbers are spaced with blanks to fit the boxes, so another font or box distance moves
    // them out of line.
    LowChannelNumbers = MakeLabel(this,
                       QStringLiteral("1        2        3        4        5        6        7        8        9"),
                       15, 39, Sans11);
    DrumChannelNumber = MakeLabel(this, QStringLiteral("10"), 280, 39, SansSerifFont(11, true));
    HighChannelNumbers = MakeLabel(this, QStringLiteral("11     12       13      14     15      16"), 313, 39, Sans11);

    // The three buttons share one group. All of them may be up, which MuteAllButDrumsButtonClick
    // needs for its unmuting half.
    auto MakeBulkButton = [this](int Top) {
        auto* Button = new TLbSpeedButton(this);
        Button->setGeometry(499, Top, 15, 15);
        Button->SetGroupIndex(BulkGroup);
        Button->SetAllowAllUp(true);
        Button->SetDownColor(ButtonDownColor);
        return Button;
    };
    MuteAllButton = MakeBulkButton(5);
    MuteAllButDrumsButton = MakeBulkButton(26);
    UnmuteAllButton = MakeBulkButton(46);
    MuteAllButton->OnClick = [this] { MuteAllButtonClick(); };
    MuteAllButDrumsButton->OnClick = [this] { MuteAllButDrumsButtonClick(); };
    UnmuteAllButton->OnClick = [this] { UnmuteAllButtonClick(); };
    MakeLabel(this, tr("Mute all Channels"), 521, 5, Arial11);
    MakeLabel(this, tr("Mute all Channels but not Channel 10"), 521, 19, Arial11, 140);
    MakeLabel(this, tr("Unmute all Channels"), 521, 46, Arial11);
    CreateChannelView();
    DescribeControls();
}

QCheckBox* TTrackEditSolo::MuteBox(int N) const
{
    return N >= 1 && N <= BoxCount ? FMuteBoxes[size_t(N - 1)] : nullptr;
}

std::array<bool, 16> TTrackEditSolo::Mutes() const
{
    std::array<bool, 16> Flags{};
    // Read from the boxes, not from the controller, so a tick the user has just made is included
    // before the controller knows of it.
    for (int N = 1; N <= BoxCount; ++N)
        Flags[size_t(N - 1)] = FMuteBoxes[size_t(N - 1)]->isChecked();
    return Flags;
}

std::array<bool, 16> TTrackEditSolo::UserMutes() const
{
    return FController.UserMutes();
}

void TTrackEditSolo::SetMutes(const std::array<bool, 16>& Flags)
{
    // The boxes are not written here; they follow through OnValuesChanged.
    FController.SetMutes(Flags);
}

void TTrackEditSolo::BoxToggled()
{
    if (FApplyingTicks)
        return;
    MutesChanged();
}

void TTrackEditSolo::MutesChanged()
{
    FController.SetMutes(Mutes());
}

void TTrackEditSolo::SetBoxes(int First, int Last, bool Ticked)
{
    // A box already in the wanted state emits nothing. Muting all 16 from none ticked therefore
    // sends the flags 16 times, each time with one more set.
    for (int N = First; N <= Last; ++N)
        FMuteBoxes[size_t(N - 1)]->setChecked(Ticked);
    // A bulk button ends a solo even when it changed no box: its ticks are the mutes.
    if (FController.SoloChannel() != 0)
        MutesChanged();
}

void TTrackEditSolo::MuteAllButtonClick()
{
    // The button's own down state is not asked, so a second click mutes all again.
    SetBoxes(1, BoxCount, true);
    // The handler is public and can run without a click, so it raises the other two buttons
    // itself.
    MuteAllButDrumsButton->SetDown(false);
    UnmuteAllButton->SetDown(false);
}

void TTrackEditSolo::MuteAllButDrumsButtonClick()
{
    // Down ticks 1..9, clears 10 and ticks 11..16, so the drums sound even if their box was ticked
    // before. Up clears all 16, not just the ones ticked here.
    if (MuteAllButDrumsButton->Down()) {
        SetBoxes(1, DrumBox - 1, true);
        SetBoxes(DrumBox, DrumBox, false);
        SetBoxes(DrumBox + 1, BoxCount, true);
    } else {
        SetBoxes(1, BoxCount, false);
    }
    MuteAllButton->SetDown(false);
    UnmuteAllButton->SetDown(false);
}

void TTrackEditSolo::UnmuteAllButtonClick()
{
    SetBoxes(1, BoxCount, false);
    MuteAllButton->SetDown(false);
    MuteAllButDrumsButton->SetDown(false);
}

void TTrackEditSolo::BackgroundGradientMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    // X and Y are relative to the gradient and the drag works in screen coordinates. The window
    // has no frame, so this is how the mouse moves it.
    BeginWindowDrag(this, BackgroundGradient, BackgroundGradient->mapToGlobal(QPoint(X, Y)), Button);
}

bool TTrackEditSolo::FormKeyDown(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_A:
        // The owner given to the constructor; without one the key does nothing.
        if (QWidget* Main = parentWidget()) {
            Main->raise();
            Main->activateWindow();
        }
        break;
    case Qt::Key_B:
        if (isVisible()) {
            raise();
            activateWindow();
        }
        break;
    case Qt::Key_C:
        if (OnFocusLyricWindow)
            OnFocusLyricWindow();
        break;
    default:
        break;
    }
    // False for the handled keys too, so they still reach the control that has the focus.
    return false;
}
