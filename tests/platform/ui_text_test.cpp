// Texts in the user's language: the installed lookup, the source without one, and the parts of
// a composed text put where the translation wants them.
#include "platform/ui_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ostrel {
namespace {

std::string English(const char* source) {
  if (std::strcmp(source, "请输入一个 %1 至 %2 之间的整数。") == 0) {
    return "Please enter an integer between %1 and %2.";
  }
  if (std::strcmp(source, "%1 之 %2") == 0) return "%2 of %1";
  if (std::strcmp(source, "暂停") == 0) return "Pause";
  return source;
}

struct InstalledLookup {
  explicit InstalledLookup(TextLookup lookup) { SetTextLookup(lookup); }
  ~InstalledLookup() { SetTextLookup(nullptr); }
};

TEST(UiText, WithoutALookupEveryTextStaysAsWritten) {
  EXPECT_EQ(Tr(OSTREL_TR("ostrel", "暂停")), "暂停");
  EXPECT_EQ(TrFormat("请输入一个 %1 至 %2 之间的整数。", {"0", "50"}),
            "请输入一个 0 至 50 之间的整数。");
  EXPECT_EQ(Tr(nullptr), "");
}

TEST(UiText, TheInstalledLookupTranslatesAndPlacesTheParts) {
  InstalledLookup english(&English);
  EXPECT_EQ(Tr("暂停"), "Pause");
  EXPECT_EQ(Tr(std::string("暂停")), "Pause");
  EXPECT_EQ(Tr("继续"), "继续");  // no translation: the source
  EXPECT_EQ(TrFormat("请输入一个 %1 至 %2 之间的整数。", {"1", "25"}),
            "Please enter an integer between 1 and 25.");
  EXPECT_EQ(TrFormat("%1 之 %2", {"A", "B"}), "B of A");
}

TEST(UiText, Placeholders) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"%1-%2-%3", "a-b-%3"},       // a placeholder without an argument stays
      {"100% of %1", "100% of a"},  // a lone percent sign is text
      {"%%1", "%a"},
      {"%0 %a %", "%0 %a %"},
      {"%2%1", "ba"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FillPlaceholders(c.text, {"a", "b"}), c.expected) << c.text;
  // An argument that holds a placeholder is not filled again.
  EXPECT_EQ(FillPlaceholders("%1 %2", {"%2", "x"}), "%2 x");
}

}  // namespace
}  // namespace ostrel
