/*
 * Works out the interface language from environment variables read through an injected lookup. The
 * locale is the first non-empty value of LC_ALL, LC_MESSAGES and LANG. The LANGUAGE list takes
 * precedence unless that locale is C or POSIX, and English is the default.
 */
#include "platform/ui_language.h"

#include <cstdlib>
#include <string>

namespace ostrel {

namespace {

// "zh", "zh_CN", "zh_CN.UTF-8", "zh@…" and "zh-Hans" all name the language "zh".
bool NamesLanguage(std::string_view locale, std::string_view language) {
  // A prefix alone is not enough: "en_US" and "zh-Hans" match, but "eng" does not, because 'g' is
  // not a separator.
  if (locale.substr(0, language.size()) != language) return false;
  if (locale.size() == language.size()) return true;
  const char next = locale[language.size()];
  return next == '_' || next == '.' || next == '@' || next == '-';
}

std::optional<UiLanguage> LanguageOfLocale(std::string_view locale) {
  if (NamesLanguage(locale, "zh")) return UiLanguage::kChinese;
  if (NamesLanguage(locale, "en")) return UiLanguage::kEnglish;
  return std::nullopt;
}

bool IsCLocale(std::string_view locale) {
  // An empty locale counts as C, so when none of the three variables is set LANGUAGE is ignored as
  // well; "C.UTF-8" also counts.
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.";
}

}  // namespace

std::optional<UiLanguage> ParseLanguageName(std::string_view name) {
  if (name == "zh") return UiLanguage::kChinese;
  if (name == "en") return UiLanguage::kEnglish;
  return std::nullopt;
}

const char* LanguageName(UiLanguage language) {
  return language == UiLanguage::kChinese ? "zh" : "en";
}

UiLanguage LanguageFromEnvironment(const EnvironmentLookup& getenv) {
  std::string_view locale;
  // The first variable with a non-empty value wins, even if a later one names a different
  // language.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  const char* list = getenv("LANGUAGE");
  if (list != nullptr && *list != '\0' && !IsCLocale(locale)) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // "fr:zh_CN:en" skips fr and returns Chinese at zh_CN; an empty entry, as in "::", is a
      // substring with no match and is skipped.
      const std::optional<UiLanguage> language = LanguageOfLocale(rest.substr(0, colon));
      if (language) return *language;
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    // A list naming neither language gives English, even when the locale itself is zh.
    return UiLanguage::kEnglish;
  }
  return LanguageOfLocale(locale).value_or(UiLanguage::kEnglish);
}

UiLanguage LanguageFromEnvironment() {
  return LanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace ostrel
