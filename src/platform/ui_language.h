// The language of the desktop tool: Chinese (the texts as the system has them) or English.
// Chosen by --lang, else by the environment in the order gettext programs follow, so that the
// tool answers in the desktop's language as the other programs there do.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace ostrel {

enum class UiLanguage { kChinese, kEnglish };

// "zh" or "en", the values of --lang; nullopt for anything else.
std::optional<UiLanguage> ParseLanguageName(std::string_view name);
const char* LanguageName(UiLanguage language);

// A variable's value, or null when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// LANGUAGE, a colon-separated list of preferences, decides by its first "zh…" or "en…" entry
// (gettext ignores it when the locale is C or POSIX, and so does this); a list naming neither
// is a desktop in another language, so English. Otherwise the locale, the first set of LC_ALL,
// LC_MESSAGES and LANG: "zh…" is Chinese, anything else (C, unset) English.
UiLanguage LanguageFromEnvironment(const EnvironmentLookup& getenv);
UiLanguage LanguageFromEnvironment();

}  // namespace ostrel
