#pragma once
// TTimeDisplay: the elapsed time as hours, minutes, seconds and hundredths, one
// text such as " 1:02:03.45" inside an optional bevel frame. It only shows the time
// it is given. Window thread only.
//
// The text uses the widget's font and its palette's WindowText colour on Color.
// Tab order, font inheritance and placement are the widget's own.

#include "widgets/Colors.h"
#include "widgets/ControlStyles.h"
#include "widgets/GlyphCache.h"

#include <QString>
#include <QWidget>

namespace vendrel {

class TTimeDisplay : public QWidget {
    Q_OBJECT

public:
    // 100 x 20 pixels, time 0, no bevels, left-aligned, filled with the window colour.
    explicit TTimeDisplay(QWidget* Parent = nullptr);

    // Elapsed milliseconds; a new value is split and redrawn (at most once per screen
    // frame), a value that shows the same text draws nothing.
    int Time() const { return FTime; }
    void SetTime(int Ms);
    int Hours() const { return FHours; }  // Time div 3600000
    int Mins() const { return FMins; }    // (Time div 60000) mod 60
    int Secs() const { return FSecs; }    // (Time div 1000) mod 60
    int CS() const { return FCS; }        // hundredths: (Time mod 1000) div 10

    // The text shown: hours padded with a space to 2 places, the rest with zeros.
    QString Text() const;

    // Look. Each setter repaints, and does nothing when the value is unchanged.
    vendrel::BevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(vendrel::BevelCut Value);
    vendrel::BevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(vendrel::BevelCut Value);
    vendrel::BorderKind BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(vendrel::BorderKind Value);
    vendrel::TextAlignment Alignment() const { return FAlignment; }
    void SetAlignment(vendrel::TextAlignment Value);
    vendrel::Color24 Color() const { return FColor; }  // the fill behind the text
    void SetColor(vendrel::Color24 Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void SetLook(auto& Field, auto Value);
    void FormatInto(QString& Shown) const;

    vendrel::GlyphCache FGlyphs;   // the characters of the shown text, drawn once
    QString FShown;                // the text the last paint drew
    int FTime = 0;
    int FHours = 0;
    int FMins = 0;
    int FSecs = 0;
    int FCS = 0;
    vendrel::BevelCut FBevelInner = vendrel::BevelCut::None;
    vendrel::BevelCut FBevelOuter = vendrel::BevelCut::None;
    vendrel::BorderKind FBorderStyle = vendrel::BorderKind::None;
    vendrel::TextAlignment FAlignment = vendrel::TextAlignment::Left;
    vendrel::Color24 FColor = 0;
};

} // namespace vendrel
