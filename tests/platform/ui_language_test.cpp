// The desktop's language from the environment, in the order gettext programs follow.
#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ostrel {
namespace {

struct Case {
  std::map<std::string, std::string> environment;
  UiLanguage expected;
};

TEST(UiLanguage, FromTheEnvironment) {
  const UiLanguage zh = UiLanguage::kChinese;
  const UiLanguage en = UiLanguage::kEnglish;
  const Case cases[] = {
      {{}, en},
      {{{"LANG", "C"}}, en},
      {{{"LANG", "zh_CN.UTF-8"}}, zh},
      {{{"LANG", "zh_TW.UTF-8"}}, zh},
      {{{"LANG", "zh"}}, zh},
      {{{"LANG", "en_US.UTF-8"}}, en},
      {{{"LANG", "de_DE.UTF-8"}}, en},
      {{{"LANG", "zu_ZA.UTF-8"}}, en},  // "zu" is not "zh…"
      // LC_ALL before LC_MESSAGES before LANG; an empty variable counts as unset.
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, en},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, zh},
      {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"}}, zh},
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", ""}}, zh},
      // LANGUAGE's first entry that is Chinese or English decides, above the locale.
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, zh},
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en_GB:zh_CN"}}, en},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:zh"}}, zh},
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "fr:de"}}, en},
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", ""}}, zh},
      // ... but not in the C locale, as gettext does.
      {{{"LANG", "C"}, {"LANGUAGE", "zh_CN"}}, en},
      {{{"LANGUAGE", "zh_CN"}}, en},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, en},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const auto& [name, value] : c.environment) where += name + "=" + value + " ";
    const UiLanguage got = LanguageFromEnvironment([&](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, c.expected) << where;
  }
}

TEST(UiLanguage, OptionValues) {
  EXPECT_EQ(ParseLanguageName("zh"), UiLanguage::kChinese);
  EXPECT_EQ(ParseLanguageName("en"), UiLanguage::kEnglish);
  for (const char* bad : {"", "ZH", "zh_CN", "de", "english"}) {
    EXPECT_FALSE(ParseLanguageName(bad)) << bad;
  }
  EXPECT_STREQ(LanguageName(UiLanguage::kChinese), "zh");
  EXPECT_STREQ(LanguageName(UiLanguage::kEnglish), "en");
}

}  // namespace
}  // namespace ostrel
