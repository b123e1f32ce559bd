// The desktop tool's language in Qt: the English catalogue (ostrel_en.qm, built from
// translations/ostrel_en.ts) installed into the application, and the lookups of the texts
// marked with OSTREL_TR (platform/ui_text.h) for the Qt layer. Chinese is the texts as written:
// no catalogue is loaded for it.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "platform/ui_language.h"
#include "platform/ui_text.h"

namespace ostrel::ui {

// The text in the tool's language, from the catalogue "ostrel".
QString Tr(const char* source);
QString Tr(const std::string& source);

// Where ostrel_en.qm is looked for: beside the program (a build tree), then the installed
// folder relative to the program (<prefix>/bin/../share/ostrel/translations).
QStringList TranslationFolders();

// Makes `language` the tool's language for the windows made from now on; English loads the
// catalogue from the first of `folders` that has it. False, with the reason in *error and the
// texts as written, when English has no catalogue. Call before the first window or worker
// paints; a test may switch back and forth between its windows.
bool UseLanguage(UiLanguage language, const QStringList& folders, QString* error);

UiLanguage CurrentLanguage();

}  // namespace ostrel::ui
