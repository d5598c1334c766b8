#include "windows/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace vendrel {

namespace {

// The installed translations, ours and Qt's own (the boxes' buttons); the
// application keeps pointers to them while installed.
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> Translator;
    return Translator;
}

std::unique_ptr<QTranslator>& InstalledQt()
{
    static std::unique_ptr<QTranslator> Translator;
    return Translator;
}

void Remove(std::unique_ptr<QTranslator>& Translator)
{
    if (Translator) {
        QCoreApplication::removeTranslator(Translator.get());
        Translator.reset();
    }
}

} // namespace

bool UseLanguage(const QLocale& Locale)
{
    Remove(Installed());
    Remove(InstalledQt());
    auto Translator = std::make_unique<QTranslator>();
    // Tries each of the user's languages in turn (de_DE, then de), so "de_AT" finds
    // the German one; an English locale finds none and keeps the source's texts.
    if (!Translator->load(Locale, QStringLiteral("vendrel"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        return false;
    QCoreApplication::installTranslator(Translator.get());
    Installed() = std::move(Translator);
    // Qt's own texts follow where the system has them (qt6-translations-l10n); the
    // boxes keep English buttons otherwise.
    auto Qt = std::make_unique<QTranslator>();
    if (Qt->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(Qt.get());
        InstalledQt() = std::move(Qt);
    }
    return true;
}

QString TranslatedPhrase(const Phrase& P)
{
    if (!P.Text)
        return QString::fromStdString(EnglishText(P));
    const QString Text = QCoreApplication::translate(MessageContext, P.Text->English);
    return QString::fromStdString(FillMessage(Text.toStdString(), P.Args));
}

std::string TranslatedMessage(const Exception& E)
{
    QString Text = TranslatedPhrase(E.TextPhrase());
    QStringList Places;
    for (const Phrase& P : E.PlacePhrases())
        Places << TranslatedPhrase(P);
    if (!Places.isEmpty())
        Text += QStringLiteral(" (") + Places.join(QStringLiteral(", ")) + QStringLiteral(")");
    return Text.toStdString();
}

} // namespace vendrel
