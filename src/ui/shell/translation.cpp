/*
 * Keeps at most one QTranslator installed in the application, plus an atomic record of the
 * language in force. UseLanguage first removes any previous translator and falls back to Chinese,
 * then tries the folders in order, so a failed switch leaves the texts as written. On success it
 * also passes LookUp to SetTextLookup, so non-Qt code gets the same translations as Tr.
 */
#include "ui/shell/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <atomic>
#include <memory>

namespace ostrel::ui {

namespace {

constexpr const char* kCatalogue = "ostrel_en";

std::atomic<UiLanguage> current{UiLanguage::kChinese};

// A function-local static, so the installed translator lives until Remove releases it.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::string LookUp(const char* source) {
  return QCoreApplication::translate(kTextContext, source).toStdString();
}

// The lookup is cleared before the translator is removed and destroyed, so no lookup goes through
// a translator that is gone.
void Remove() {
  SetTextLookup(nullptr);
  if (Installed()) QCoreApplication::removeTranslator(Installed().get());
  Installed().reset();
}

}  // namespace

QString Tr(const char* source) {
  return QCoreApplication::translate(kTextContext, source);
}

QString Tr(const std::string& source) {
  return Tr(source.c_str());
}

QStringList TranslationFolders() {
  const QDir program(QCoreApplication::applicationDirPath());
  return {program.filePath(QStringLiteral("translations")),
          QDir::cleanPath(program.filePath(QStringLiteral("../" OSTREL_TRANSLATIONS_DIR)))};
}

bool UseLanguage(UiLanguage language, const QStringList& folders, QString* error) {
  Remove();
  // Set before any attempt, so every return below leaves an accurate value.
  current = UiLanguage::kChinese;
  if (language == UiLanguage::kChinese) return true;
  auto translator = std::make_unique<QTranslator>();
  for (const QString& folder : folders) {
    // QTranslator::load also tries the name with the .qm suffix in that folder; the first folder
    // that has it wins.
    if (translator->load(QString::fromUtf8(kCatalogue), folder)) {
      QCoreApplication::installTranslator(translator.get());
      Installed() = std::move(translator);
      SetTextLookup(&LookUp);
      current = language;
      return true;
    }
  }
  if (error != nullptr) {
    *error = QStringLiteral("no English texts (%1.qm) in %2; showing the original texts")
                 .arg(QString::fromUtf8(kCatalogue), folders.join(QStringLiteral(", ")));
  }
  return false;
}

UiLanguage CurrentLanguage() {
  return current;
}

}  // namespace ostrel::ui
