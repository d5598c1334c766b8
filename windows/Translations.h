#pragma once
// The program's language: the translation of the system's language (QLocale::system(),
// so LANGUAGE, LC_ALL, LC_MESSAGES or LANG), built from translations/vendrel_<lang>.ts
// into the program, and the core's English error messages shown in it. The windows'
// own texts go through tr() (or QCoreApplication::translate with their window's
// context) and follow it; a text the translation lacks shows its English source.
//
//   UseLanguage(QLocale::system());          // at start: German on a German desktop
//   ShowMessage(TranslatedMessage(error));   // "Stream-Read-Fehler (Spur 2 von 2, Byte 42)"
//
// Window thread only.

#include "common/Exceptions.h"

#include <QLocale>
#include <QString>

namespace vendrel {

// Installs the translation for Locale in place of the one installed before, with
// Qt's own for that language when the system has it; English (the source's
// language) and a language with no translation of ours install none. True when
// ours was installed.
bool UseLanguage(const QLocale& Locale);

// The error's message (its text, then its place in brackets) in the program's language.
std::string TranslatedMessage(const Exception& E);
// One core phrase in the program's language.
QString TranslatedPhrase(const Phrase& P);

} // namespace vendrel
