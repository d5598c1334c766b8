/*
 * Asks the user for a colour, a font or a SoundFont file, first letting a stored hook answer
 * instead. The hooks sit in function-local statics handed out by reference, so the setters swap
 * them in place. The font dialog borrows the colour dialog for its added button, so a colour hook
 * answers there too. Without a hook, a choice reaches the caller only once the user confirms it.
 */
#include "windows/SystemDialogs.h"

#include "windows/WindowSupport.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <utility>

namespace vendrel {

namespace {

TColorDialogHook& ColorHook()
{
    static TColorDialogHook Hook;
    return Hook;
}

TFontDialogHook& FontHook()
{
    static TFontDialogHook Hook;
    return Hook;
}

TSoundFontDialogHook& SoundFontHook()
{
    static TSoundFontDialogHook Hook;
    return Hook;
}

void ShowSwatch(QPushButton& Button, Color24 Color)
{
    QPixmap Swatch(24, 12);
    Swatch.fill(ToQColor(Color));
    Button.setIcon(QIcon(Swatch));
}

} // namespace

std::optional<Color24> RunColorDialog(QWidget* Parent, Color24 Initial)
{
    if (ColorHook())
        return ColorHook()(Parent, Initial);
    const QColor Chosen = QColorDialog::getColor(ToQColor(Initial), Parent);
    // An invalid colour is how Qt reports a cancelled dialog; black is valid and passes.
    if (!Chosen.isValid())
        return std::nullopt;
    return ToColor24(Chosen);
}

bool RunFontDialog(QWidget* Parent, LyricFontSettings& Font)
{
    if (FontHook())
        return FontHook()(Parent, Font);

    QFontDialog Dialog(Parent);
    // The code below reaches into the group box and layout of Qt's own dialog, which a native one
    // would not offer.
    Dialog.setOption(QFontDialog::DontUseNativeDialog);
    QFont Current(ScreenText(Font.Name));
    // Qt rejects point sizes of zero or less, so such a setting leaves the default size.
    if (Font.Size > 0)
        Current.setPointSize(Font.Size);
    Dialog.setCurrentFont(Current);
    // What the dialog shows for the font: fontconfig's substitute when the font itself
    // is not installed ("Arial" shows as "Liberation Sans"). Left so, the name stays.
    const QFont Shown = Dialog.currentFont();

    // The colour sits with the effects, where the system font dialog keeps it.
    Color24 Color = Font.Color;
    auto* ColorButton = new QPushButton(QCoreApplication::translate("vendrel::TSetupDialog", "Color..."));
    // Enter after the colour was chosen presses OK, not this button again.
    ColorButton->setAutoDefault(false);
    ShowSwatch(*ColorButton, Color);
    // Works on the local copy, so a colour picked here is dropped when the font dialog is then
    // cancelled.
    QObject::connect(ColorButton, &QPushButton::clicked, &Dialog, [&] {
        if (const auto Chosen = RunColorDialog(&Dialog, Color)) {
            Color = *Chosen;
            ShowSwatch(*ColorButton, Color);
        }
    });
    // The first group box found is taken as the effects. Each branch gives the button a parent, so
    // Dialog deletes it.
    QGroupBox* Effects = Dialog.findChild<QGroupBox*>();
    if (Effects && Effects->layout())
        Effects->layout()->addWidget(ColorButton);
    else if (Dialog.layout())
        Dialog.layout()->addWidget(ColorButton);
    else
        ColorButton->setParent(&Dialog);

    if (Dialog.exec() != QDialog::Accepted)
        return false;
    const QFont Chosen = Dialog.selectedFont();
    if (Chosen.family() != Shown.family())
        Font.Name = Chosen.family().toUtf8().toStdString();
    // Compared with the size shown: with Font.Size 0 and, say, 10 shown, OK alone keeps 0, while
    // picking 14 stores 14. A font sized in pixels reports -1 and is skipped.
    if (Chosen.pointSize() > 0 && Chosen.pointSize() != Shown.pointSize())
        Font.Size = Chosen.pointSize();
    Font.Color = Color;
    return true;
}

std::optional<std::string> RunSoundFontDialog(QWidget* Parent, const std::string& Current)
{
    if (SoundFontHook())
        return SoundFontHook()(Parent, Current);
    const QString Start = Current.empty() ? QStringLiteral("/usr/share/sounds") : QString::fromStdString(Current);
    const QString Chosen = QFileDialog::getOpenFileName(
        Parent, QCoreApplication::translate("vendrel::TSetupDialog", "SoundFont"), Start,
        QCoreApplication::translate("vendrel::TSetupDialog", "SoundFonts") + QStringLiteral(" (*.sf2 *.sf3 *.SF2 *.SF3);;") +
            QCoreApplication::translate("vendrel::TSetupDialog", "All files") + QStringLiteral(" (*)"));
    if (Chosen.isEmpty())
        return std::nullopt;
    // The path goes back as the bytes Qt uses for file names on disk.
    return std::string(QFile::encodeName(Chosen).constData());
}

TSoundFontDialogHook SetSoundFontDialogHook(TSoundFontDialogHook Hook)
{
    return std::exchange(SoundFontHook(), std::move(Hook));
}

TColorDialogHook SetColorDialogHook(TColorDialogHook Hook)
{
    return std::exchange(ColorHook(), std::move(Hook));
}

TFontDialogHook SetFontDialogHook(TFontDialogHook Hook)
{
    return std::exchange(FontHook(), std::move(Hook));
}

} // namespace vendrel
