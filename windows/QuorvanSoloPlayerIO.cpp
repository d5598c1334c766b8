#include "windows/QuorvanSoloPlayerIO.h"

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
// The design's 302 pixels, and the sound group below them.
constexpr int DesignHeight = 302 + 100;
constexpr int ItemHeight = 13;
constexpr Color24 DesignEndColor = 11842740;   // grey 180,180,180
constexpr Color24 ButtonDownColor = 888816;    // orange
constexpr Color24 LabelYellow = 0x00FFFF;
constexpr int ColorGroup = 1;
const QRect ListPlace(16, 8, 193, 233);

TMidiOutput::TModalHook& ModalHook()
{
    static TMidiOutput::TModalHook Hook;
    return Hook;
}

void Colour(QWidget& W, Color24 C)
{
    QPalette P = W.palette();
    P.setColor(QPalette::WindowText, ToQColor(C));
    W.setPalette(P);
}

} // namespace

TMidiOutput::TMidiOutput(QWidget* Owner, LyricFontSettings& LyricFont)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FLyricFont(LyricFont)
{
    setObjectName(QStringLiteral("MidiOutput"));
    setWindowTitle(QStringLiteral("MidiOutput"));
    setFont(SansSerifFont(11));
    setFixedSize(DesignWidth, DesignHeight);
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - QPoint(DesignWidth / 2, DesignHeight / 2));
    CreateControls();

    // FormCreate
    FillDeviceList();
    Label40->setText(FontLabelText(FLyricFont));
    Label40->adjustSize();
}

TMidiOutput::~TMidiOutput() = default;

void TMidiOutput::CreateControls()
{
    SRGradient1 = new TSRGradient(this);
    SRGradient1->setGeometry(0, 0, DesignWidth, DesignHeight);
    SRGradient1->SetStartColor(ColorGray);
    SRGradient1->SetEndColor(DesignEndColor);
    SRGradient1->SetStyle(TSRGradient::gsCornerBottomLeft);
    SRGradient1->SetDirection(TSRGradient::gdUpLeft);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(ListPlace);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->viewport()->installEventFilter(this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(ListPlace);
    Memo1->setFont(ArialFont(11));
    Memo1->setPlainText(HelpLines().join(QLatin1Char('\n')));
    Memo1->hide();

    const QFont Arial11 = ArialFont(11);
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
    StartColorButton = MakeColorButton(QStringLiteral("Start Color"), 9);
    EndColorButton = MakeColorButton(QStringLiteral("End Color"), 40);
    HelpButton = MakeColorButton(QStringLiteral("Help"), 71);
    StartColorButton->OnClick = [this] { StartColorButtonClick(); };
    EndColorButton->OnClick = [this] { EndColorButtonClick(); };
    HelpButton->OnClick = [this] { HelpButtonClick(); };

    AutoCheckBox = new QCheckBox(this);
    AutoCheckBox->setObjectName(QStringLiteral("AutoCheckBox"));
    AutoCheckBox->setGeometry(217, 114, 15, 15);
    Label1 = MakeLabel(this, QStringLiteral("Auto-  Start"), 238, 106, Arial11, DesignWidth - 238);

    Label3 = MakeLabel(this, QStringLiteral("Lyric Setup"), 16, 242, ArialFont(19));
    Colour(*Label3, LabelYellow);

    LyricCheckBox = new QCheckBox(this);
    LyricCheckBox->setObjectName(QStringLiteral("LyricCheckBox"));
    LyricCheckBox->setGeometry(16, 274, 15, 15);
    Label2 = MakeLabel(this, QStringLiteral("Auto-  Show"), 36, 266, Arial11, 69 - 36);

    LyricButton = new TLbSpeedButton(this);
    LyricButton->setGeometry(69, 269, 57, 23);
    LyricButton->setFont(SansSerifFont(11));
    LyricButton->SetCaption(QStringLiteral("LyricFont"));
    LyricButton->OnClick = [this] { LyricButtonClick(); };

    Label40 = MakeLabel(this, QString(), 129, 274, ArialFont(12));

    // The sound group, laid out as the lyric group above it.
    SoundLabel = MakeLabel(this, QStringLiteral("Sound Setup"), 16, 300, ArialFont(19));
    Colour(*SoundLabel, LabelYellow);
    SoundFontButton = new TLbSpeedButton(this);
    SoundFontButton->setGeometry(16, 330, 57, 23);
    SoundFontButton->setFont(SansSerifFont(11));
    SoundFontButton->SetCaption(QStringLiteral("SoundFont"));
    SoundFontButton->OnClick = [this] { SoundFontButtonClick(); };
    DefaultSoundFontButton = new TLbSpeedButton(this);
    DefaultSoundFontButton->setGeometry(76, 330, 45, 23);
    DefaultSoundFontButton->setFont(SansSerifFont(11));
    DefaultSoundFontButton->SetCaption(QStringLiteral("Default"));
    DefaultSoundFontButton->OnClick = [this] { DefaultSoundFontButtonClick(); };
    // One line, the file's name elided to the width; the whole path in its tip.
    SoundFontLabel = MakeLabel(this, SoundFontLabelText({}), 126, 335, ArialFont(12));
    SoundFontLabel->resize(DesignWidth - 126 - 4, SoundFontLabel->height());

    AudioLabel = MakeLabel(this, QStringLiteral("Audio"), 16, 364, Arial11);
    AudioBox = new QComboBox(this);
    AudioBox->setObjectName(QStringLiteral("AudioBox"));
    AudioBox->setGeometry(50, 360, 100, 20);
    AudioBox->setFont(Arial11);
    AudioBox->addItem(QStringLiteral("Automatic"), QString());
    for (const std::string& Driver : AvailableAudioDrivers()) {
        static const std::pair<const char*, const char*> Shown[] = {
            {"pipewire", "PipeWire"}, {"pulseaudio", "PulseAudio"}, {"jack", "JACK"}, {"alsa", "ALSA"}};
        QString Text = QString::fromStdString(Driver);
        for (const auto& [Name, Display] : Shown)
            if (Driver == Name)
                Text = QString::fromLatin1(Display);
        AudioBox->addItem(Text, QString::fromStdString(Driver));
    }
    GainLabel = MakeLabel(this, QStringLiteral("Gain"), 160, 364, Arial11);
    GainSpin = new QSpinBox(this);
    GainSpin->setObjectName(QStringLiteral("GainSpin"));
    GainSpin->setGeometry(190, 360, 66, 20);
    GainSpin->setFont(Arial11);
    GainSpin->setRange(1, 400);
    GainSpin->setSingleStep(10);
    GainSpin->setSuffix(QStringLiteral(" %"));

    ReverbCheckBox = new QCheckBox(this);
    ReverbCheckBox->setObjectName(QStringLiteral("ReverbCheckBox"));
    ReverbCheckBox->setGeometry(16, 386, 15, 15);
    ReverbLabel = MakeLabel(this, QStringLiteral("Reverb"), 36, 386, Arial11);
    ChorusCheckBox = new QCheckBox(this);
    ChorusCheckBox->setObjectName(QStringLiteral("ChorusCheckBox"));
    ChorusCheckBox->setGeometry(90, 386, 15, 15);
    ChorusLabel = MakeLabel(this, QStringLiteral("Chorus"), 110, 386, Arial11);
}

QString TMidiOutput::SoundFontLabelText(const std::string& SoundFont)
{
    if (SoundFont.empty())
        return QStringLiteral("System GM SoundFont");
    const std::size_t Slash = SoundFont.rfind('/');
    return QFile::decodeName(QByteArray::fromStdString(Slash == std::string::npos ? SoundFont
                                                                                  : SoundFont.substr(Slash + 1)));
}

void TMidiOutput::ShowSoundFont(std::string SoundFont)
{
    FSoundFont = std::move(SoundFont);
    SoundFontLabel->setText(SoundFontLabel->fontMetrics().elidedText(SoundFontLabelText(FSoundFont), Qt::ElideMiddle,
                                                                     SoundFontLabel->width()));
    SoundFontLabel->setToolTip(QFile::decodeName(QByteArray::fromStdString(FSoundFont)));
}

void TMidiOutput::SoundFontButtonClick()
{
    if (std::optional<std::string> Chosen = RunSoundFontDialog(this, FSoundFont))
        ShowSoundFont(std::move(*Chosen));
}

void TMidiOutput::DefaultSoundFontButtonClick()
{
    ShowSoundFont({});
}

void TMidiOutput::FillDeviceList()
{
    // Line N is device N, so the selected index is the device number.
    const int Count = MidiOutGetNumDevs();
    for (int Device = 0; Device < Count; ++Device) {
        std::string Name;
        MidiOutGetDevCaps(Device, Name);
        auto* Item = new QListWidgetItem(ScreenText(Name), ListBox1);
        Item->setSizeHint(QSize(ListPlace.width(), ItemHeight));
    }
}

QString TMidiOutput::FontLabelText(const LyricFontSettings& Font)
{
    return ScreenText(Font.Name) + QStringLiteral(" Size = ") + QString::number(Font.Size);
}

QStringList TMidiOutput::HelpLines()
{
    return {
        QStringLiteral("Space : Toggle Start / Pause"),
        QStringLiteral(" "),
        QStringLiteral("F1  Transposer"),
        QStringLiteral("F2  Tempo"),
        QStringLiteral("F3  Toggle Cycle / not Cycle"),
        QStringLiteral("F4  Toggle Mute all Channels but"),
        QStringLiteral("    not CH 10 / Unmute all channels"),
        QStringLiteral("F5  Volume"),
        QStringLiteral("F6  open lyric window"),
        QStringLiteral("F7  open mute window"),
        QStringLiteral("F8  Toggle mute all channels /"),
        QStringLiteral("    Unmute all channels"),
        QStringLiteral("F9  load file"),
        QStringLiteral("F10 quit program"),
        QStringLiteral(" "),
        QStringLiteral("A   Focus on midi player"),
        QStringLiteral("B   Focus on mute window"),
        QStringLiteral("C   Focus on lyric window"),
    };
}

void TMidiOutput::Preset(const TSetupValues& Values)
{
    AutoCheckBox->setChecked(Values.AutoStart);
    SRGradient1->SetStartColor(Values.StartColor);
    SRGradient1->SetEndColor(Values.EndColor);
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
    GainSpin->setValue(Values.Sound.GainPercent);
    ReverbCheckBox->setChecked(Values.Sound.Reverb);
    ChorusCheckBox->setChecked(Values.Sound.Chorus);
    if (Values.OutputPort >= 0 && Values.OutputPort < ListBox1->count())
        ListBox1->setCurrentRow(Values.OutputPort);
    else {
        ListBox1->clearSelection();
        ListBox1->setCurrentRow(-1);
    }
}

TSetupValues TMidiOutput::TakeOver() const
{
    TSetupValues Values;
    const QList<QListWidgetItem*> Selected = ListBox1->selectedItems();
    Values.OutputPort = Selected.isEmpty() ? -1 : ListBox1->row(Selected.front());
    Values.StartColor = SRGradient1->StartColor();
    Values.EndColor = SRGradient1->EndColor();
    Values.AutoStart = AutoCheckBox->isChecked();
    Values.AutoShow = LyricCheckBox->isChecked();
    Values.Sound.SoundFont = FSoundFont;
    Values.Sound.AudioDriver = AudioBox->currentData().toString().toStdString();
    Values.Sound.GainPercent = GainSpin->value();
    Values.Sound.Reverb = ReverbCheckBox->isChecked();
    Values.Sound.Chorus = ChorusCheckBox->isChecked();
    return Values;
}

void TMidiOutput::ShowModal()
{
    if (ModalHook()) {
        ModalHook()(*this);
        return;
    }
    exec();
}

TMidiOutput::TModalHook TMidiOutput::SetModalHook(TModalHook Hook)
{
    return std::exchange(ModalHook(), std::move(Hook));
}

void TMidiOutput::FormClose()
{
    Memo1->hide();
}

void TMidiOutput::PickColor(bool Start)
{
    const std::optional<Color24> Chosen = RunColorDialog(this, FDialogColor);
    if (!Chosen)
        return;
    FDialogColor = *Chosen;
    if (Start)
        SRGradient1->SetStartColor(*Chosen);
    else
        SRGradient1->SetEndColor(*Chosen);
}

void TMidiOutput::StartColorButtonClick() { PickColor(true); }
void TMidiOutput::EndColorButtonClick() { PickColor(false); }

void TMidiOutput::HelpButtonClick()
{
    Memo1->setVisible(!Memo1->isVisibleTo(this));
    if (Memo1->isVisibleTo(this))
        Memo1->raise();
}

void TMidiOutput::LyricButtonClick()
{
    // The dialog starts at the lyric font; cancelled, it keeps that, so the font
    // comes back unchanged. Style and character set are not the lyric font's.
    LyricFontSettings DialogFont = FLyricFont;
    RunFontDialog(this, DialogFont);
    FLyricFont.Name = DialogFont.Name;
    FLyricFont.Size = DialogFont.Size;
    FLyricFont.Color = DialogFont.Color;
    Label40->setText(FontLabelText(FLyricFont));
    Label40->adjustSize();
}

void TMidiOutput::ListBox1DblClick()
{
    close();
}

void TMidiOutput::closeEvent(QCloseEvent* Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TMidiOutput::keyPressEvent(QKeyEvent* Event)
{
    // No Cancel: Escape does not close the dialog (the close box and a double-click do).
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TMidiOutput::eventFilter(QObject* Watched, QEvent* Event)
{
    // A double-click anywhere in the list, as the list's own double-click event:
    // its first click has already selected the line under the mouse.
    if (Watched == ListBox1->viewport() && Event->type() == QEvent::MouseButtonDblClick)
        ListBox1DblClick();
    // A press below the last line keeps the chosen device, as the system's list box
    // does (Qt's would clear the selection).
    if (Watched == ListBox1->viewport() && Event->type() == QEvent::MouseButtonPress &&
        !ListBox1->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint()).isValid())
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void RunSetupDialog(QWidget* Owner, TSetupValues& Values, LyricFontSettings& LyricFont)
{
    TMidiOutput Dialog(Owner, LyricFont);
    Dialog.Preset(Values);
    try {
        Dialog.ShowModal();
    } catch (...) {
        Values = Dialog.TakeOver();
        throw;
    }
    Values = Dialog.TakeOver();
}
