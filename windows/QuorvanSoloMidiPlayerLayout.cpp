// The player window's controls: places, sizes, texts, colours and fonts.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/MidiFormLook.h"
#include "windows/TransportGlyphs.h"
#include "windows/WindowFonts.h"
#include "windows/WindowLabels.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/cmpTimeDisplay.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace vendrel;

namespace {

// Builds the player strip as child widgets at fixed pixel positions, with no layout manager.
// CreateControls makes the bordered panel, an inner client widget and the gradient, then puts
// buttons, labels, value boxes and displays on that client. Qt parents own the widgets, and the
// form's members keep plain pointers to those that other methods use. Creation order matters,
// because a later sibling lies above an earlier one.
constexpr int FormWidth = 665;
constexpr int FormHeight = 62;
constexpr int ButtonTop = 9;
using namespace MidiFormLook;
constexpr Color24 PanelColor = GradientEnd;   // shows around the gradient's edges

// Sets both text roles, so the text is white whichever of the two the widget paints with. The
// palette comes in by value and the other roles stay as they were.
QPalette WhiteText(QPalette Palette)
{
    Palette.setColor(QPalette::WindowText, Qt::white);
    Palette.setColor(QPalette::Text, Qt::white);
    return Palette;
}

// Makes one of the strip's number boxes, 21 pixels high and owned by Parent. The limits are set
// before Start, so the start value is applied with its own range in place.
TSpinEdit* MakeSpin(QWidget* Parent, int Left, int Top, int Width, int Min, int Max, int Start, Color24 Color)
{
    auto* Spin = new TSpinEdit(Parent);
    Spin->setGeometry(Left, Top, Width, 21);
    Spin->SetMinValue(Min);
    Spin->SetMaxValue(Max);
    Spin->SetValue(Start);
    Spin->SetColor(Color);
    QFont Font = ArialFont(9);
    Font.setFixedPitch(true);
    Spin->setFont(Font);
    // Works on a copy of the box's current palette, so only the text role changes. Without the
    // fixed black, the digits would take the inherited text colour, which may be hard to read on
    // Color.
    QPalette Palette = Spin->palette();
    Palette.setColor(QPalette::Text, Qt::black);
    Spin->setPalette(Palette);
    return Spin;
}

} // namespace

// Must run before CreatePracticeTools, which uses TitleLabel's parent and PositionDisplay. It is
// meant to run once: nothing here checks for existing controls, so a second call would lay a
// second set over the first.
void TMidiForm::CreateControls()
{
    setObjectName(QStringLiteral("MidiForm"));
    setWindowTitle(tr("Midi Player"));
    // The positions below are absolute, so a resized window would only cut the strip off or leave
    // bare space.
    setFixedSize(FormWidth, FormHeight);
    setFont(SansSerifFont(11));

    // The panel's single-line border; its client area starts inside the border.
    StripPanel = new QFrame(this);
    StripPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    StripPanel->setLineWidth(1);
    StripPanel->setGeometry(0, 0, FormWidth, FormHeight);
    // A plain child frame does not paint its Window colour by itself; this makes PanelColor
    // visible.
    StripPanel->setAutoFillBackground(true);
    QPalette PanelPalette = StripPanel->palette();
    PanelPalette.setColor(QPalette::Window, ToQColor(PanelColor));
    // A Plain frame draws its line in the WindowText colour, so this is the border's dark grey.
    PanelPalette.setColor(QPalette::WindowText, QColor(64, 64, 64));
    StripPanel->setPalette(PanelPalette);
    auto* Client = new QWidget(StripPanel);
    // Positions on Client count from inside the border: a button at 5 stands at 6 in the window.
    Client->setGeometry(1, 1, FormWidth - 2, FormHeight - 2);

    // Made first among Client's children, so it stays behind everything added later.
    BackgroundGradient = new TSRGradient(Client);
    // Wider than the 663 pixel client, which clips it at both sides. In height it covers rows 1 to
    // 56 of 60, so the panel colour shows in row 0 and in rows 57 to 59.
    BackgroundGradient->setGeometry(-5, 1, 676, 56);
    BackgroundGradient->SetStartColor(GradientStart);
    BackgroundGradient->SetEndColor(GradientEnd);
    BackgroundGradient->SetStyle(TSRGradient::gsCornerBottomLeft);
    BackgroundGradient->SetDirection(TSRGradient::gdUpLeft);
    BackgroundGradient->SetStepWidth(1);

    // Buttons: 32 x 30 at top 9, with their labels below.
    auto MakeButton = [Client](int Left, int Group, Color24 DownColor, int Width = 32) {
        auto* Button = new TLbSpeedButton(Client);
        Button->setGeometry(Left, ButtonTop, Width, 30);
        Button->SetGroupIndex(Group);
        // Grouped buttons may all be up at once, so neither Pause nor Play has to be down.
        Button->SetAllowAllUp(Group != 0);
        Button->SetDownColor(DownColor);
        Button->setFont(SansSerifFont(11));
        return Button;
    };
    // Lefts advance by 33, a 32 pixel button and a gap of one. Cycle has group 99 to itself, while
    // Pause and Play share group 1.
    OpenButton = MakeButton(5, 0, ColorSilver);
    CycleButton = MakeButton(38, 99, ButtonDown);
    BackButton = MakeButton(71, 0, ColorSilver);
    HaltButton = MakeButton(104, 0, ButtonDown);
    PauseButton = MakeButton(137, 1, ButtonDown);
    PlayButton = MakeButton(170, 1, ButtonDown);
    LyricButton = MakeButton(203, 0, ColorSilver);
    MuteButton = MakeButton(236, 0, ButtonDown);
    SetupButton = MakeButton(593, 0, ColorSilver);
    QuitButton = MakeButton(626, 0, ColorSilver, 29);

    OpenButton->SetGlyph(MakeGlyph(TGlyph::Load));
    CycleButton->SetGlyph(MakeGlyph(TGlyph::Cycle));
    BackButton->SetGlyph(MakeGlyph(TGlyph::Back));
    HaltButton->SetGlyph(MakeGlyph(TGlyph::Stop));
    PauseButton->SetGlyph(MakeGlyph(TGlyph::Pause));
    PlayButton->SetGlyph(MakeGlyph(TGlyph::Start));
    LyricButton->SetGlyph(MakeGlyph(TGlyph::Lyric));
    MuteButton->SetGlyph(MakeGlyph(TGlyph::Mute));
    QuitButton->SetGlyph(MakeGlyph(TGlyph::Close));
    SetupButton->setFont(ArialFont(11));
    SetupButton->SetCaption(tr("Midi Set"));

    const QFont Arial11 = ArialFont(11);
    // Row 39 is directly under the buttons, 9 + 30. Moving a button means moving its label too, as
    // the two positions are separate numbers.
    MakeLabel(Client, tr("Load", "strip label"), 5, 39, Arial11);
    MakeLabel(Client, tr("Cycle", "strip label"), 38, 39, Arial11);
    MakeLabel(Client, tr("Back", "strip label"), 71, 39, Arial11);
    MakeLabel(Client, tr("Stop", "strip label"), 104, 39, Arial11);
    MakeLabel(Client, tr("Pause", "strip label"), 135, 39, Arial11);
    MakeLabel(Client, tr("Start", "strip label"), 173, 39, Arial11);
    MakeLabel(Client, tr("Lyric", "strip label"), 206, 39, Arial11);
    MakeLabel(Client, tr("Mute", "strip label"), 239, 39, Arial11);
    MakeLabel(Client, tr("Volume", "strip label"), 272, 1, Arial11);
    MakeLabel(Client, tr("Trans-", "strip label"), 320, 1, Arial11);
    MakeLabel(Client, tr("poser", "strip label"), 322, 35, Arial11);
    MakeLabel(Client, tr("Tempo", "strip label"), 359, 1, Arial11);
    MakeLabel(Client, tr("Bars:", "strip label"), 409, 1, Arial11);
    // The pointer is kept because the text changes: SetupButtonClick puts it back to 0 before it
    // opens the song again.
    BarCountLabel = MakeLabel(Client, QStringLiteral("0"), 445, 1, Arial11);
    MakeLabel(Client, tr("Time:", "strip label"), 501, 1, Arial11);
    LengthLabel = MakeLabel(Client, QStringLiteral("00.00.00"), 535, 1, Arial11);
    // The number is joined on outside tr, so translations hold only the prefix.
    StartTempoLabel = MakeLabel(Client, tr("Org:") + QStringLiteral("144"), 359, 35, Arial11);
    TitleLabel = MakeLabel(Client, tr("Midi-Title"), 605, 39, ArialFont(12));
    TitleLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Right alignment needs a width to align in. The right edge is 605 + 49 = 654, the same as
    // TitleRight in the practice code, which widens the title to the left from there; change both
    // together.
    TitleLabel->setGeometry(605, 39, 49, 15);

    // Value controls; typing into them is disabled.
    VolumeBox = MakeSpin(Client, 272, 14, 43, 0, 128, 20, VolumeNormal);
    TransposeBox = MakeSpin(Client, 320, 14, 34, 0, 0, 0, TransposerNormal);
    TempoBox = MakeSpin(Client, 358, 14, 43, 1, 400, 100, TempoNormal);
    VolumeBox->setObjectName(QStringLiteral("Volume"));
    TransposeBox->setObjectName(QStringLiteral("TransposeBox"));
    TempoBox->setObjectName(QStringLiteral("TempoBox"));

    VolumeSlider = new QSlider(Qt::Horizontal, Client);
    VolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    VolumeSlider->setGeometry(272, 37, 43, 15);
    // Much finer than the 43 pixel slider can show: one pixel of dragging is a step of more than
    // 1500.
    VolumeSlider->setRange(0, 65535);
    VolumeSlider->setTickPosition(QSlider::NoTicks);
    VolumeSlider->setFocusPolicy(Qt::ClickFocus);   // not a tab stop
    // The negative margin lets the handle stand out 5 pixels above and below the 3 pixel groove,
    // 13 in all, which fits the slider's height of 15.
    VolumeSlider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 3px; background: #505a64; border-radius: 1px; }"
        "QSlider::handle:horizontal { width: 12px; margin: -5px 0; background: #d8d8d8;"
        " border: 1px solid #404040; border-radius: 2px; }"));

    // Lies over TempoBox, one pixel further right, and on top because it is made later. While it
    // has the focus, PracticeKeyDown leaves Home, End, Delete and Backspace to it.
    TempoEntry = new QLineEdit(Client);
    TempoEntry->setObjectName(QStringLiteral("TempoEntry"));
    TempoEntry->setGeometry(359, 14, 43, 20);
    TempoEntry->setFont(ArialFont(9));
    TempoEntry->setFrame(false);
    TempoEntry->setTextMargins(2, 0, 0, 0);
    QPalette EditPalette = TempoEntry->palette();
    EditPalette.setColor(QPalette::Base, QColor(0, 0, 255));
    EditPalette.setColor(QPalette::Text, Qt::white);
    TempoEntry->setPalette(EditPalette);
    // Without an explicit hide, the entry would appear together with the window and cover
    // TempoBox.
    TempoEntry->hide();

    PositionDisplay = new TPosDisplay(Client);
    // Ends at 497, two pixels before the time display. The practice label starts at the same left,
    // 407, in the title's row.
    PositionDisplay->setGeometry(407, 14, 90, 24);
    PositionDisplay->SetBackgroundColor(DisplayGreen);
    PositionDisplay->SetColor(DisplayGreen);
    PositionDisplay->setFont(CourierFont(12));
    PositionDisplay->setPalette(WhiteText(PositionDisplay->palette()));
    PositionDisplay->SetSpacing(2);
    PositionDisplay->SetAlignment(TextAlignment::Center);
    PositionDisplay->SetBevelOuter(BevelCut::Lowered);
    // The hand shows that the boxes take clicks; with Ctrl held, a click opens the practice menu
    // instead.
    PositionDisplay->setCursor(Qt::PointingHandCursor);

    TimeDisplay = new TTimeDisplay(Client);
    TimeDisplay->setGeometry(499, 14, 90, 24);
    TimeDisplay->SetColor(DisplayGreen);
    TimeDisplay->setFont(CourierFont(12));
    TimeDisplay->setPalette(WhiteText(TimeDisplay->palette()));
    TimeDisplay->SetAlignment(TextAlignment::Left);
    TimeDisplay->SetBevelOuter(BevelCut::Lowered);

    // Comes last, when the controls made above all exist.
    DescribeControls();
}
