// The mute window's channel view: an activity light, the channel number, a solo
// switch and the instrument name per channel, in four columns of four below the
// boxes, fed from what the event iterator sends.
#include "windows/QuorvanTrackEditSoloPlayer.h"

#include "windows/WindowFonts.h"
#include "windows/WindowLabels.h"
#include "engine/cmpMidiPlayer.h"
#include "widgets/ActivityLight.h"
#include "widgets/LbSpeedButton.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

using namespace vendrel;

namespace {

constexpr int ViewTop = 66;
constexpr int ViewLeft = 8;
constexpr int RowHeight = 17;
constexpr int ColumnWidth = 164;
// The name starts 48 px into its column, so 114 px end at 162, 2 px before the next column's
// light.
constexpr int NameWidth = ColumnWidth - 50;
constexpr int SoloGroup = 3;
constexpr Color24 SoloDownColor = 888816;   // orange, as the bulk buttons

} // namespace

void TTrackEditSolo::CreateChannelView()
{
    const QFont Arial11 = ArialFont(11);
    const QFont Small = ArialFont(9, true);
    for (int N = 1; N <= 16; ++N) {
        TChannelParts& Parts = FChannels[size_t(N - 1)];
        // Column by column: channels 1-4 in the first, 13-16 in the last.
        const int Left = ViewLeft + ColumnWidth * ((N - 1) / 4);
        // The row within the column. Channel 7 gives 6 / 4 = 1 and 6 % 4 = 2, so it sits at x 8 +
        // 164 = 172 and y 66 + 34 = 100.
        const int Top = ViewTop + RowHeight * ((N - 1) % 4);

        Parts.Light = new TActivityLight(this);
        Parts.Light->setObjectName(QStringLiteral("Activity%1").arg(N));
        Parts.Light->setGeometry(Left, Top + 4, 9, 9);
        MakeLabel(this, QString::number(N), Left + 12, Top + 1, SansSerifFont(11, N == 10));

        Parts.Solo = new TLbSpeedButton(this);
        Parts.Solo->setObjectName(QStringLiteral("Solo%1").arg(N));
        Parts.Solo->setGeometry(Left + 30, Top + 1, 15, 15);
        Parts.Solo->SetGroupIndex(SoloGroup);
        Parts.Solo->SetAllowAllUp(true);
        Parts.Solo->SetDownColor(SoloDownColor);
        Parts.Solo->setFont(Small);
        Parts.Solo->SetCaption(QStringLiteral("S"));
        Parts.Solo->setToolTip(tr("Solo channel %1").arg(N));
        // N is captured by value, as the loop variable is gone when the click comes.
        Parts.Solo->OnClick = [this, N] { SoloButtonClick(N); };

        Parts.Name = MakeLabel(this, QString(), Left + 48, Top + 1, Arial11);
        Parts.Name->setObjectName(QStringLiteral("Instrument%1").arg(N));
        Parts.Name->setFixedWidth(NameWidth);
    }
    // Set up but not started: showEvent starts the timer and hideEvent stops it.
    FRefreshTimer.SetInterval(RefreshIntervalMs);
    FRefreshTimer.OnTimer = [this](WindowTimer*) { RefreshChannels(); };
}

TLbSpeedButton* TTrackEditSolo::SoloButton(int N) const
{
    return N >= 1 && N <= 16 ? FChannels[size_t(N - 1)].Solo : nullptr;
}

TActivityLight* TTrackEditSolo::ActivityLight(int N) const
{
    return N >= 1 && N <= 16 ? FChannels[size_t(N - 1)].Light : nullptr;
}

QLabel* TTrackEditSolo::InstrumentLabel(int N) const
{
    return N >= 1 && N <= 16 ? FChannels[size_t(N - 1)].Name : nullptr;
}

void TTrackEditSolo::SetSongChannels(std::vector<TChannelProgram> Channels)
{
    // Forget the last song first, so a channel the new one does not play loses its name.
    for (TChannelParts& Parts : FChannels)
        Parts.FirstProgram = -1;
    for (const TChannelProgram& P : Channels) {
        // P.Channel counts from 0, unlike the N of the buttons. Entries outside 0..15 are skipped,
        // and of two for one channel the later wins.
        if (P.Channel >= 0 && P.Channel < 16)
            FChannels[size_t(P.Channel)].FirstProgram = P.Program;
    }
    // Done at once because the timer stands still while the window is hidden.
    RefreshChannels();
}

void TTrackEditSolo::RefreshChannels()
{
    const TChannelActivity& Activity = FController.Player().Iterator().Activity();
    for (int Ch = 0; Ch < 16; ++Ch) {
        TChannelParts& Parts = FChannels[size_t(Ch)];
        const uint32_t NoteOns = Activity.NoteOns(Ch);
        // Tested for a difference, not for a larger value, so a count that wraps or starts again
        // still lights the lamp. Several notes between two looks give one flash.
        if (NoteOns != Parts.NoteOnsSeen) {
            Parts.NoteOnsSeen = NoteOns;
            // From 3 the next quiet refreshes count 2, 1, 0, and at 0 the light goes out: about
            // 120 ms at 40 ms a refresh.
            Parts.LitFor = LightHoldRefreshes;
        } else if (Parts.LitFor > 0) {
            --Parts.LitFor;
        }
        Parts.Light->SetLit(Parts.LitFor > 0);

        int Program = -1;
        // A channel the song does not play stays nameless, whatever program the iterator reports
        // for it.
        if (Parts.FirstProgram >= 0) {
            const int Sent = Activity.Program(Ch);
            Program = Sent != TChannelActivity::NoProgram ? Sent : Parts.FirstProgram;
        }
        // ProgramShown starts at -2, which differs from the -1 of "no name", so the first pass
        // writes the label. Later passes skip the text work unless the program changed.
        if (Program == Parts.ProgramShown)
            continue;
        Parts.ProgramShown = Program;
        const QString Name = Program >= 0 ? QString::fromLatin1(GmInstrumentName(Ch, Program)) : QString();
        Parts.Name->setText(QFontMetrics(Parts.Name->font()).elidedText(Name, Qt::ElideRight, NameWidth));
        // The tool tip has the full name, as the label may be cut short. Programs are shown
        // counted from 1, so program 0 reads as 1.
        Parts.Name->setToolTip(Program >= 0 ? tr("%1 (program %2)").arg(Name).arg(Program + 1)
                                            : QString());
    }
}

void TTrackEditSolo::SoloButtonClick(int N)
{
    TLbSpeedButton* Button = SoloButton(N);
    if (Button == nullptr)
        return;
    // Down: channel N alone; up (the same switch again): the ticks from before come back.
    FController.Solo(Button->Down() ? N : 0);
}

void TTrackEditSolo::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Brings lights and names up to date before the first timer tick, which is 40 ms away.
    RefreshChannels();
    FRefreshTimer.SetEnabled(true);
}

void TTrackEditSolo::hideEvent(QHideEvent* Event)
{
    FRefreshTimer.SetEnabled(false);
    QWidget::hideEvent(Event);
}

void TTrackEditSolo::closeEvent(QCloseEvent* Event)
{
    QWidget::closeEvent(Event);
    // The base handler runs first, so the event's accepted state is settled when it is read.
    // OnClosed is tested because calling an empty std::function throws.
    if (Event->isAccepted() && OnClosed)
        OnClosed();
}
