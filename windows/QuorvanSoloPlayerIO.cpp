/*
 * Builds and runs the modal setup dialog: controls are placed by pixel, filled from a TSetupValues
 * and read back into one at the end. RunSetupDialog sets the order: the constructor (controls,
 * then the device list), Preset, ShowModal, then TakeOver unless Cancelled() is true. In between,
 * the controls hold the choices, but the SoundFont path sits in FSoundFont because its label shows
 * only a shortened name, and the lyric font is edited directly in the caller's object. That is why
 * a cancel has to put the font back, while the other choices are simply not read.
 */
#include "windows/QuorvanSoloPlayerIO.h"

#include "windows/RequestSetupBox.h"
#include "windows/SystemDialogs.h"
#include "windows/WindowFonts.h"
#include "windows/WindowLabels.h"
#include "windows/WindowSupport.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <utility>

using namespace vendrel;

namespace {

constexpr int DesignWidth = 271;
// The design's 302 pixels, the sound group below them and the microphone's row; the
// karaoke requests' section below the rest, in a file of its own; OK and Cancel below it.
constexpr int MicrophoneRowHeight = 28;
// The tops add up downwards, so a change to one height moves everything below it: 302 + 126 + 28
// puts the request section at 456.
constexpr int RequestBoxTop = 302 + 126 + MicrophoneRowHeight;
// The button row starts 6 below the request section and is 28 high; the window ends 38 below that
// section, which leaves 4 pixels under the buttons.
constexpr int ButtonsTop = RequestBoxTop + TRequestSetupBox::DesignHeight + 6;
constexpr int DesignHeight = RequestBoxTop + TRequestSetupBox::DesignHeight + 38;
constexpr int ItemHeight = 13;
constexpr Color24 DesignEndColor = 11842740;   // grey 180,180,180
constexpr Color24 ButtonDownColor = 888816;    // orange
constexpr Color24 LabelYellow = 0x00FFFF;
constexpr int ColorGroup = 1;
// Shared by OutputList and HelpText, so the help text covers the list exactly; FillDeviceList
// takes the line width from it too.
const QRect ListPlace(16, 8, 193, 233);

// A function-local static is built on first use, so a hook set during another file's static
// initialisation still finds a live object. One hook serves all dialogs; while it is empty,
// ShowModal runs a real modal loop.
TSetupDialog::TModalHook& ModalHook()
{
    static TSetupDialog::TModalHook Hook;
    return Hook;
}

// The palette is copied, changed in its WindowText role and set again, which leaves the widget's
// other colours as they were.
void Colour(QWidget& W, Color24 C)
{
    QPalette P = W.palette();
    P.setColor(QPalette::WindowText, ToQColor(C));
    W.setPalette(P);
}

} // namespace

// The device list is filled here, before a caller can reach Preset, because Preset checks the
// output port against the number of lines.
TSetupDialog::TSetupDialog(QWidget* Owner, LyricFontSettings& LyricFont)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FLyricFont(LyricFont)
{
    setObjectName(QStringLiteral("MidiOutput"));
    setWindowTitle(tr("MidiOutput"));
    setFont(SansSerifFont(11));
    setFixedSize(DesignWidth, DesignHeight);
    // primaryScreen() is null when there is no screen; the dialog is then not moved. Otherwise
    // half the design size is taken from the centre of the available area, which gives the top
    // left corner of a centred window.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - QPoint(DesignWidth / 2, DesignHeight / 2));
    CreateControls();

    // FormCreate
    FillDeviceList();
    LyricFontLabel->setText(FontLabelText(FLyricFont));
    LyricFontLabel->adjustSize();
}

TSetupDialog::~TSetupDialog() = default;

// Creation order is stacking order in Qt: a later sibling lies above an earlier one, so the
// gradient has to come first or it would cover the controls. The dialog is the parent and deletes
// its children; the member pointers do not own them.
void TSetupDialog::CreateControls()
{
    BackgroundGradient = new TSRGradient(this);
    BackgroundGradient->setGeometry(0, 0, DesignWidth, DesignHeight);
    BackgroundGradient->SetStartColor(ColorGray);
    BackgroundGradient->SetEndColor(DesignEndColor);
    BackgroundGradient->SetStyle(TSRGradient::gsCornerBottomLeft);
    BackgroundGradient->SetDirection(TSRGradient::gdUpLeft);

    OutputList = new QListWidget(this);
    OutputList->setObjectName(QStringLiteral("OutputList"));
    OutputList->setGeometry(ListPlace);
    OutputList->setSelectionMode(QAbstractItemView::SingleSelection);
    OutputList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OutputList->setUniformItemSizes(true);
    OutputList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An item view gets its mouse events through its viewport, not through the list widget itself,
    // so the filter has to sit there for eventFilter to see presses and double-clicks.
    OutputList->viewport()->installEventFilter(this);

    HelpText = new QPlainTextEdit(this);
    HelpText->setObjectName(QStringLiteral("HelpText"));
    HelpText->setGeometry(ListPlace);
    HelpText->setFont(ArialFont(11));
    HelpText->setPlainText(HelpLines().join(QLatin1Char('\n')));
    HelpText->hide();

    const QFont Arial11 = ArialFont(11);
    // The right-hand buttons share everything but caption and top. The tops 9, 40 and 71 are 31
    // apart, which leaves one pixel between buttons 30 high.
    auto MakeColorButton = [&](const QString& Caption, int Top) {
        auto* Button = new TLbSpeedButton(this);
        Button->setGeometry(224, Top, 32, 30);
        Button->setFont(Arial11);
        Button->SetCaption(Caption);
        Button->SetGroupIndex(ColorGroup);
        Button->SetAllowAllUp(true);
        Button->SetDownColor(ButtonDownColor);
        return Button;
    };
    StartColorButton = MakeColorButton(tr("Start Color"), 9);
    EndColorButton = MakeColorButton(tr("End Color"), 40);
    HelpButton = MakeColorButton(tr("Help"), 71);
    // Capturing this is sound because the buttons are children of the dialog and do not outlive
    // it.
    StartColorButton->OnClick = [this] { StartColorButtonClick(); };
    EndColorButton->OnClick = [this] { EndColorButtonClick(); };
    HelpButton->OnClick = [this] { HelpButtonClick(); };

    AutoCheckBox = new QCheckBox(this);
    AutoCheckBox->setObjectName(QStringLiteral("AutoCheckBox"));
    AutoCheckBox->setGeometry(217, 114, 15, 15);
    AutoStartLabel = MakeLabel(this, tr("Auto-  Start"), 238, 106, Arial11, DesignWidth - 238);

    LyricSetupLabel = MakeLabel(this, tr("Lyric Setup"), 16, 242, ArialFont(19));
    Colour(*LyricSetupLabel, LabelYellow);

    LyricCheckBox = new QCheckBox(this);
    LyricCheckBox->setObjectName(QStringLiteral("LyricCheckBox"));
    LyricCheckBox->setGeometry(16, 274, 15, 15);
    AutoShowLabel = MakeLabel(this, tr("Auto-  Show"), 36, 266, Arial11, 69 - 36);

    LyricButton = new TLbSpeedButton(this);
    LyricButton->setGeometry(69, 269, 57, 23);
    LyricButton->setFont(SansSerifFont(11));
    LyricButton->SetCaption(tr("LyricFont"));
    LyricButton->OnClick = [this] { LyricButtonClick(); };

    LyricFontLabel = MakeLabel(this, QString(), 129, 274, ArialFont(12));

    // The sound group, laid out as the lyric group above it.
    SoundLabel = MakeLabel(this, tr("Sound Setup"), 16, 300, ArialFont(19));
    Colour(*SoundLabel, LabelYellow);
    SoundFontButton = new TLbSpeedButton(this);
    SoundFontButton->setGeometry(16, 330, 57, 23);
    SoundFontButton->setFont(SansSerifFont(11));
    SoundFontButton->SetCaption(tr("SoundFont"));
    SoundFontButton->OnClick = [this] { SoundFontButtonClick(); };
    DefaultSoundFontButton = new TLbSpeedButton(this);
    DefaultSoundFontButton->setGeometry(76, 330, 45, 23);
    DefaultSoundFontButton->setFont(SansSerifFont(11));
    DefaultSoundFontButton->SetCaption(tr("Default"));
    DefaultSoundFontButton->OnClick = [this] { DefaultSoundFontButtonClick(); };
    // One line, the file's name elided to the width; the whole path in its tip.
    SoundFontLabel = MakeLabel(this, SoundFontLabelText({}), 126, 335, ArialFont(12));
    // The width is fixed at 271 - 126 - 4 = 141 pixels instead of following the text, since
    // ShowSoundFont elides the name to the label's width.
    SoundFontLabel->resize(DesignWidth - 126 - 4, SoundFontLabel->height());

    AudioLabel = MakeLabel(this, tr("Audio"), 16, 364, Arial11);
    AudioBox = new QComboBox(this);
    AudioBox->setObjectName(QStringLiteral("AudioBox"));
    AudioBox->setGeometry(50, 360, 100, 20);
    AudioBox->setFont(Arial11);
    AudioBox->addItem(tr("Automatic"), QString());
    // The shown text may be a nicer spelling, but the item data keeps the driver's own name, which
    // Preset searches for and TakeOver returns. A driver missing from Shown is listed under its
    // own name.
    for (const std::string& Driver : AvailableAudioDrivers()) {
        static const std::pair<const char*, const char*> Shown[] = {
            {"pipewire", "PipeWire"}, {"pulseaudio", "PulseAudio"}, {"jack", "JACK"}, {"alsa", "ALSA"}};
        QString Text = QString::fromStdString(Driver);
        for (const auto& [Name, Display] : Shown)
            if (Driver == Name)
                Text = QString::fromLatin1(Display);
        AudioBox->addItem(Text, QString::fromStdString(Driver));
    }
    GainLabel = MakeLabel(this, tr("Gain"), 160, 364, Arial11);
    GainSpin = new QSpinBox(this);
    GainSpin->setObjectName(QStringLiteral("GainSpin"));
    GainSpin->setGeometry(190, 360, 66, 20);
    GainSpin->setFont(Arial11);
    // QSpinBox forces a value into this range, so a gain of 500 given to Preset comes back from
    // TakeOver as 400 even if the user touches nothing.
    GainSpin->setRange(1, 400);
    GainSpin->setSingleStep(10);
    GainSpin->setSuffix(QStringLiteral(" %"));

    ReverbCheckBox = new QCheckBox(this);
    ReverbCheckBox->setObjectName(QStringLiteral("ReverbCheckBox"));
    ReverbCheckBox->setGeometry(16, 386, 15, 15);
    ReverbLabel = MakeLabel(this, tr("Reverb"), 36, 386, Arial11);
    ChorusCheckBox = new QCheckBox(this);
    ChorusCheckBox->setObjectName(QStringLiteral("ChorusCheckBox"));
    ChorusCheckBox->setGeometry(90, 386, 15, 15);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("OkCancel"));
    Buttons->setGeometry(16, ButtonsTop, 240, 28);
    // OK goes to QDialog's accept, Cancel to the reject override of this class, which records the
    // cancel.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TSetupDialog::reject);
    ChorusLabel = MakeLabel(this, tr("Chorus"), 110, 386, Arial11);
    VolumeLabel = MakeLabel(this, tr("Volume"), 16, 410, Arial11);
    VolumeScopeBox = new QComboBox(this);
    VolumeScopeBox->setObjectName(QStringLiteral("VolumeScopeBox"));
    VolumeScopeBox->setGeometry(60, 406, 130, 20);
    VolumeScopeBox->setFont(Arial11);
    // Preset picks an entry by index and TakeOver reads the item data, so false has to stay at
    // index 0 and true at index 1.
    VolumeScopeBox->addItem(tr("whole system"), false);
    VolumeScopeBox->addItem(tr("this player only"), true);
    VolumeScopeBox->setToolTip(tr("What the volume box (F5) and the desktop's player volume drive:\n"
                                  "the system's master volume, or this player's sound alone"));
    // The microphone's row runs from 428 to RequestBoxTop at 456; its controls start 4 pixels into
    // it.
    CreateMicrophoneControls(302 + 126 + 4);

    RequestBox = new TRequestSetupBox(this);
    RequestBox->setGeometry(4, RequestBoxTop, DesignWidth - 8, TRequestSetupBox::DesignHeight - 4);
}

// Keeps what follows the last slash: "/music/fonts/a.sf2" becomes "a.sf2", and a name without a
// slash is used whole. The path is held as bytes in the system's file name encoding, hence
// QFile::decodeName instead of a plain UTF-8 conversion.
QString TSetupDialog::SoundFontLabelText(const std::string& SoundFont)
{
    if (SoundFont.empty())
        return tr("System GM SoundFont");
    const std::size_t Slash = SoundFont.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(Slash == std::string::npos ? SoundFont
                                                                                  : SoundFont.substr(Slash + 1)));
}

// Stored path, elided label and tool tip are set together here so that they cannot drift apart.
// The argument is moved away first, so the lines after it have to read FSoundFont.
void TSetupDialog::ShowSoundFont(std::string SoundFont)
{
    FSoundFont = std::move(SoundFont);
    SoundFontLabel->setText(SoundFontLabel->fontMetrics().elidedText(SoundFontLabelText(FSoundFont), Qt::ElideMiddle,
                                                                     SoundFontLabel->width()));
    SoundFontLabel->setToolTip(QFile::decodeName(QByteArray::fromStdString(FSoundFont)));
}

// Without a choice from the file dialog the present SoundFont and its label stay.
void TSetupDialog::SoundFontButtonClick()
{
    if (std::optional<std::string> Chosen = RunSoundFontDialog(this, FSoundFont))
        ShowSoundFont(std::move(*Chosen));
}

void TSetupDialog::DefaultSoundFontButtonClick()
{
    ShowSoundFont({});
}

void TSetupDialog::FillDeviceList()
{
    // Line N is device N, so the selected index is the device number.
    const int Count = MidiOutputCount();
    for (int Device = 0; Device < Count; ++Device) {
        // A device whose name cannot be had still gets a line, with an empty name. Leaving it out
        // would shift the later lines away from their device numbers.
        const std::string Name = MidiOutputName(Device).value_or(std::string());
        auto* Item = new QListWidgetItem(ScreenText(Name), OutputList);
        Item->setSizeHint(QSize(ListPlace.width(), ItemHeight));
    }
}

QString TSetupDialog::FontLabelText(const LyricFontSettings& Font)
{
    return ScreenText(Font.Name) + tr(" Size = ") + QString::number(Font.Size);
}

QStringList TSetupDialog::HelpLines()
{
    return {
        tr("Space : Toggle Start / Pause"),
        QStringLiteral(" "),
        tr("F1  Transposer"),
        tr("F2  Tempo"),
        tr("F3  Toggle Cycle / not Cycle"),
        tr("F4  Toggle Mute all Channels but"),
        tr("    not CH 10 / Unmute all channels"),
        tr("F5  Volume"),
        tr("F6  open lyric window"),
        tr("F7  open mute window"),
        tr("F8  Toggle mute all channels /"),
        tr("    Unmute all channels"),
        tr("    Ctrl+F8  song library"),
        tr("F9  load file"),
        tr("F10 quit program"),
        tr("F11 lyric stage (full screen)"),
        tr("F12 song queue"),
        QStringLiteral(" "),
        tr("Page Down  next song"),
        tr("Page Up    previous song"),
        tr("Home       loop start (A) here"),
        tr("End        loop end (B) here"),
        tr("Del        no loop"),
        tr("Backspace  the song's own values"),
        tr("Ctrl+click on the position:"),
        tr("           the A-B loop menu"),
        QStringLiteral(" "),
        tr("These keys work in every"),
        tr("window of the player."),
        QStringLiteral(" "),
        tr("A   Focus on midi player"),
        tr("B   Focus on mute window"),
        tr("C   Focus on lyric window"),
        QStringLiteral(" "),
        tr("Lyric stage: + and - move the"),
        tr("display later or earlier;"),
        tr("Esc or F11 close it."),
    };
}

// Takes the dialog's state from Values, whatever it showed before. The controls are set directly,
// without going through the button handlers, so no colour or file dialog opens.
void TSetupDialog::Preset(const TSetupValues& Values)
{
    AutoCheckBox->setChecked(Values.AutoStart);
    BackgroundGradient->SetStartColor(Values.StartColor);
    BackgroundGradient->SetEndColor(Values.EndColor);
    LyricCheckBox->setChecked(Values.AutoShow);
    ShowSoundFont(Values.Sound.SoundFont);
    const int Audio = AudioBox->findData(QString::fromStdString(Values.Sound.AudioDriver));
    if (Audio >= 0) {
        AudioBox->setCurrentIndex(Audio);
    } else {
        // A system this FluidSynth does not offer (any more): kept as it is.
        AudioBox->addItem(QString::fromStdString(Values.Sound.AudioDriver),
                          QString::fromStdString(Values.Sound.AudioDriver));
        AudioBox->setCurrentIndex(AudioBox->count() - 1);
    }
    RequestBox->Preset(Values.Requests);
    GainSpin->setValue(Values.Sound.GainPercent);
    ReverbCheckBox->setChecked(Values.Sound.Reverb);
    ChorusCheckBox->setChecked(Values.Sound.Chorus);
    VolumeScopeBox->setCurrentIndex(Values.PlayerVolumeOnly ? 1 : 0);
    PresetMicrophone(Values.Microphone);
    // Only a port from 0 to count - 1 has a line. With three devices, 2 selects the last line; 3
    // or -1 selects none, and TakeOver then reports -1.
    if (Values.OutputPort >= 0 && Values.OutputPort < OutputList->count())
        OutputList->setCurrentRow(Values.OutputPort);
    else {
        OutputList->clearSelection();
        OutputList->setCurrentRow(-1);
    }
}

TSetupValues TSetupDialog::TakeOver() const
{
    TSetupValues Values;
    // Asks for the selected items and not for the current row, because Qt keeps the two apart: a
    // line can be current without being selected.
    const QList<QListWidgetItem*> Selected = OutputList->selectedItems();
    Values.OutputPort = Selected.isEmpty() ? -1 : OutputList->row(Selected.front());
    Values.StartColor = BackgroundGradient->StartColor();
    Values.EndColor = BackgroundGradient->EndColor();
    Values.AutoStart = AutoCheckBox->isChecked();
    Values.AutoShow = LyricCheckBox->isChecked();
    Values.Sound.SoundFont = FSoundFont;
    Values.Sound.AudioDriver = AudioBox->currentData().toString().toStdString();
    Values.Sound.GainPercent = GainSpin->value();
    Values.Sound.Reverb = ReverbCheckBox->isChecked();
    Values.Sound.Chorus = ChorusCheckBox->isChecked();
    Values.PlayerVolumeOnly = VolumeScopeBox->currentData().toBool();
    Values.Requests = RequestBox->Values();
    Values.Microphone = ChosenMicrophone();
    return Values;
}

// With a hook set no event loop runs here; the hook works the dialog through its public members
// and returns. The result of exec() is not used, since RunSetupDialog asks Cancelled(), which
// answers for both ways.
void TSetupDialog::ShowModal()
{
    if (ModalHook()) {
        ModalHook()(*this);
        return;
    }
    exec();
}

// Handing back the previous hook lets a caller restore it when done.
TSetupDialog::TModalHook TSetupDialog::SetModalHook(TModalHook Hook)
{
    return std::exchange(ModalHook(), std::move(Hook));
}

void TSetupDialog::FormClose()
{
    HelpText->hide();
}

// Both colour buttons share FDialogColor, so a colour chosen for the start is what the colour
// dialog is given when the end colour is picked next. A cancelled colour dialog changes neither it
// nor the gradient.
void TSetupDialog::PickColor(bool Start)
{
    const std::optional<Color24> Chosen = RunColorDialog(this, FDialogColor);
    if (!Chosen)
        return;
    FDialogColor = *Chosen;
    if (Start)
        BackgroundGradient->SetStartColor(*Chosen);
    else
        BackgroundGradient->SetEndColor(*Chosen);
}

void TSetupDialog::StartColorButtonClick() { PickColor(true); }
void TSetupDialog::EndColorButtonClick() { PickColor(false); }

// isVisibleTo(this) asks whether the text would show if the dialog were visible. Plain isVisible()
// is false while the dialog itself is not on screen, as under a modal hook, and the toggle could
// then never hide the text.
void TSetupDialog::HelpButtonClick()
{
    HelpText->setVisible(!HelpText->isVisibleTo(this));
    if (HelpText->isVisibleTo(this))
        HelpText->raise();
}

void TSetupDialog::LyricButtonClick()
{
    // The dialog starts at the lyric font; cancelled, it keeps that, so the font
    // comes back unchanged. Style and character set are not the lyric font's.
    LyricFontSettings DialogFont = FLyricFont;
    RunFontDialog(this, DialogFont);
    // This writes through the reference into the caller's font at once, before OK is pressed.
    // RunSetupDialog keeps a copy to undo it on a cancel.
    FLyricFont.Name = DialogFont.Name;
    FLyricFont.Size = DialogFont.Size;
    FLyricFont.Color = DialogFont.Color;
    LyricFontLabel->setText(FontLabelText(FLyricFont));
    LyricFontLabel->adjustSize();
}

void TSetupDialog::OutputListDblClick()
{
    accept();
}

// QDialog's accept() and reject() both end in this virtual, so OK, Enter, a double-click and a
// cancel all hide the help text here.
void TSetupDialog::done(int Result)
{
    FormClose();
    QDialog::done(Result);
}

// The cancel is kept in a flag of its own because the outcome is asked after ShowModal has
// returned, whether exec() or a hook ran. QDialog calls this virtual for Escape as well.
void TSetupDialog::reject()
{
    FCancelled = true;
    QDialog::reject();
}

// For a visible dialog QDialog::closeEvent calls reject(), which makes the close box a cancel.
// FormClose then runs a second time through done(); hiding a hidden widget does nothing.
void TSetupDialog::closeEvent(QCloseEvent* Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TSetupDialog::keyPressEvent(QKeyEvent* Event)
{
    // Escape cancels (QDialog's own); Enter is OK wherever the focus is.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Sees the viewport's events before the list does. Returning true swallows a press below the last
// line; a double-click is passed on after it has closed the dialog.
bool TSetupDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // A double-click anywhere in the list, as the list's own double-click event:
    // its first click has already selected the line under the mouse.
    if (Watched == OutputList->viewport() && Event->type() == QEvent::MouseButtonDblClick)
        OutputListDblClick();
    // A press below the last line keeps the chosen device, as the system's list box
    // does (Qt's would clear the selection).
    if (Watched == OutputList->viewport() && Event->type() == QEvent::MouseButtonPress &&
        !OutputList->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint()).isValid())
        return true;
    return QDialog::eventFilter(Watched, Event);
}

bool vendrel::RunSetupDialog(QWidget* Owner, TSetupValues& Values, LyricFontSettings& LyricFont)
{
    // Copied before the dialog exists, since the dialog edits LyricFont in place and a cancel
    // needs the old one.
    const LyricFontSettings FontBefore = LyricFont;
    // Lives on the stack, so it is destroyed on every way out, a throw included, and after
    // TakeOver has read its controls.
    TSetupDialog Dialog(Owner, LyricFont);
    Dialog.Preset(Values);
    try {
        Dialog.ShowModal();
    } catch (...) {
        // An error while showing is treated like a normal end: choices made so far are taken, or
        // the font is put back after a cancel. Only then does the error go on, so the caller finds
        // Values and LyricFont consistent.
        if (!Dialog.Cancelled())
            Values = Dialog.TakeOver();
        else
            LyricFont = FontBefore;
        throw;
    }
    if (Dialog.Cancelled()) {
        LyricFont = FontBefore;
        return false;
    }
    Values = Dialog.TakeOver();
    return true;
}
