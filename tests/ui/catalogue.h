// The English catalogue as a .ts file holds it (source, translation and the marks lupdate
// puts on an entry), read with Qt's XML reader, and the rules a shown text keeps in each
// language.
#pragma once

#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "hotkeys/key_table.h"
#include "platform/ui_language.h"
#include "support/test_paths.h"

namespace ostrel::testing {

struct CatalogueEntry {
  QString context;
  QString source;
  QString translation;
  QString type;  // "", "unfinished", "vanished", "obsolete"
};

struct Catalogue {
  std::vector<CatalogueEntry> entries;
  QString error;  // why the file could not be read
};

inline Catalogue ReadCatalogue(const QString& path) {
  Catalogue catalogue;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    catalogue.error = path + QStringLiteral(": ") + file.errorString();
    return catalogue;
  }
  QXmlStreamReader xml(&file);
  QString context;
  CatalogueEntry entry;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      entry = {context, {}, {}, {}};
    } else if (name == QLatin1String("source")) {
      entry.source = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      entry.type = xml.attributes().value(QLatin1String("type")).toString();
      entry.translation = xml.readElementText();
      catalogue.entries.push_back(entry);
    }
  }
  if (xml.hasError()) catalogue.error = path + QStringLiteral(": ") + xml.errorString();
  return catalogue;
}

inline const Catalogue& EnglishCatalogue() {
  static const Catalogue catalogue = ReadCatalogue(
      QString::fromStdString(ostrel::testing::SourcePath("/translations/ostrel_en.ts")));
  return catalogue;
}

// Han characters and the full-width forms and punctuation of Chinese text.
inline bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
        (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// What is wrong with `shown` in `language`, or empty: in English no Chinese and no source text
// the catalogue puts otherwise ("Bulid Time"); in Chinese no English that only the catalogue
// has ("Build Time", "Home"), since that mode shows the texts as written; a key's name is the
// key's in both ("Home").
inline std::string LanguageProblem(const QString& shown, UiLanguage language) {
  static const auto [changedSources, translationsOnly] = [] {
    std::map<QString, QString> changed;
    std::map<QString, QString> only;
    std::map<QString, bool> sources;
    for (const CatalogueEntry& e : EnglishCatalogue().entries) sources[e.source] = true;
    for (const CatalogueEntry& e : EnglishCatalogue().entries) {
      if (e.translation == e.source) continue;
      changed[e.source] = e.translation;
      if (sources.count(e.translation) == 0) only[e.translation] = e.source;
    }
    return std::pair{changed, only};
  }();
  if (language == UiLanguage::kEnglish) {
    if (HasChinese(shown)) return "untranslated Chinese";
    const auto it = changedSources.find(shown);
    if (it != changedSources.end())
      return "shown as written, not as \"" + it->second.toStdString() + "\"";
  } else {
    for (const KeyRow& key : KeyNameTable()) {
      if (shown == QString::fromUtf8(key.name)) return {};
    }
    const auto it = translationsOnly.find(shown);
    if (it != translationsOnly.end())
      return "English in place of \"" + it->second.toStdString() + "\"";
  }
  return {};
}

}  // namespace ostrel::testing
