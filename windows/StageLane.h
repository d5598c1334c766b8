#pragma once
// TStageLane: the stage's pitch lane drawn with Qt, a layer of the stage picture
// (windows/QuorvanStagePainter.h) above the lines. The layout is lyrics/PitchLane.h;
// this keeps what a frame needs ready (the range for the key, the bars' labels) so
// a frame only works out the bars in view and paints them:
//
//   TStageLane lane;
//   lane.SetTimeline(&timeline);  lane.SetBox(QRectF(0, 0, 1920, 380));
//   lane.SetTranspose(-2);        // the player's transposition, each frame
//   lane.Advance(t);              // the display moment, as the lines' fill
//   lane.Paint(painter, clip, colours);
//
// The bars still to come are drawn in the text colour, the part already sung in the
// sung colour; each is labelled with its syllable; the now line stands at a quarter
// of the width; the singer's trace, when there is one, runs over the bars up to the
// now line, and the score stands at the right once the song is over. Window thread only.

#include "lyrics/LyricTimeline.h"
#include "lyrics/PitchLane.h"
#include "lyrics/SingingScore.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace vendrel {

class TStageLane {
public:
    struct TColours {
        QColor Text, Sung, Background, Trace;
    };

    // The lyric with its melody (not owned; nullptr none). It must stay unchanged
    // while it is set.
    void SetTimeline(const vendrel::TLyricTimeline* Timeline);
    void SetBox(const QRectF& Box);
    const QRectF& Box() const { return FBox; }
    void SetFontFamily(const QString& Family);
    // Semitones the player moves every note (the lane shows what sounds).
    void SetTranspose(int Semitones);
    // Whether the timeline has a melody to show.
    bool HasMelody() const { return FTimeline && !FTimeline->Melody.empty(); }

    // The singer's pitch (not owned; nullptr none), ascending Ms: drawn as a trace
    // over the bars, each point moved by octaves into the lane.
    void SetTrace(const std::vector<vendrel::TSungPitch>* Trace) { FTrace = Trace; }
    // The score shown at the song's end; -1 none.
    void SetScore(int Score) { FScore = Score; }
    int Score() const { return FScore; }

    // The bars at display moment T (song ms).
    void Advance(double T);
    void Paint(QPainter& Painter, const QRect& Clip, const TColours& Colours) const;

    // --- what it shows (tests)
    const std::vector<vendrel::TLaneBar>& Bars() const { return FBars; }
    vendrel::TPitchRange Range() const { return FRange; }
    vendrel::TLaneView View() const { return FView; }
    // The label of note Note ("" none).
    QString Label(int Note) const;

private:
    void Refit();

    const vendrel::TLyricTimeline* FTimeline = nullptr;
    QRectF FBox;
    QFont FFont;
    QString FFamily = QStringLiteral("Arial");
    int FTranspose = 0;
    vendrel::TPitchRange FRange;
    vendrel::TLaneView FView;
    std::vector<QString> FLabels;            // per note: its syllable's text
    std::vector<vendrel::TLaneBar> FBars;    // in view at the last Advance
    double FT = 0;
    const std::vector<vendrel::TSungPitch>* FTrace = nullptr;
    int FScore = -1;
};

} // namespace vendrel
