#include "windows/Translations.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace vendrel {

namespace {

// The installed translation; the application keeps a pointer to it while installed.
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> Translator;
    return Translator;
}

} // namespace

bool UseLanguage(const QLocale& Locale)
{
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    auto Translator = std::make_unique<QTranslator>();
    // Tries each of the user's languages in turn (de_DE, then de), so "de_AT" finds
    // the German one; an English locale finds none and keeps the source's texts.
    if (!Translator->load(Locale, QStringLiteral("vendrel"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        return false;
    QCoreApplication::installTranslator(Translator.get());
    Installed() = std::move(Translator);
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
