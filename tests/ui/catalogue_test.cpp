// The English catalogue against the code, by lupdate's own report; its entries; the lookups in
// both languages; and the language the desktop program chooses from its environment.
#include "catalogue.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "platform/ui_text.h"
#include "support/image_files.h"
#include "support/test_paths.h"
#include "tool_process.h"
#include "ui/shell/translation.h"

namespace ostrel {
namespace {

using testing::Catalogue;
using testing::CatalogueEntry;
using testing::EnglishCatalogue;
using testing::HasChinese;
using testing::ReadCatalogue;

const QString kQmFolder = QString::fromStdString(ostrel::testing::BinaryPath("/translations"));

std::string Str(const QString& s) {
  return s.toStdString();
}

std::set<QString> Placeholders(const QString& text) {
  std::set<QString> found;
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(text);
  while (it.hasNext()) found.insert(it.next().captured());
  return found;
}

// lupdate run over the code into a copy of the catalogue, as `ninja update_translations` does
// but keeping what has gone: a text of the code that the catalogue lacks comes in unfinished, an
// entry the code no longer has is marked vanished.
TEST(Catalogue, HoldsEveryTextOfTheCodeAndNothingElse) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.filePath(QStringLiteral("ostrel_en.ts"));
  ASSERT_TRUE(QFile::copy(
      QString::fromStdString(ostrel::testing::SourcePath("/translations/ostrel_en.ts")), copy));
  QStringList args = {QString::fromStdString(
      "@" + ostrel::testing::BinaryPath("/translations/lupdate-sources.lst"))};
  args += QStringLiteral(OSTREL_LUPDATE_ARGS).split(QLatin1Char('|'));
  args += {QStringLiteral("-ts"), copy};
  QProcess lupdate;
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(QStringLiteral(OSTREL_LUPDATE), args);
  ASSERT_TRUE(lupdate.waitForFinished(120000)) << Str(lupdate.errorString());
  const QString report = QString::fromUtf8(lupdate.readAll());
  ASSERT_EQ(lupdate.exitCode(), 0) << Str(report);

  // Its report: the file it updated and what it found, nothing else (no warning of a text it
  // could not read, such as a marker with a context that is not a literal).
  const QRegularExpression found(QStringLiteral(R"(Found (\d+) source text\(s\) \((\d+) new)"));
  int newTexts = -1;
  for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QStringLiteral("Updating "))) continue;
    const QRegularExpressionMatch m = found.match(line);
    ASSERT_TRUE(m.hasMatch()) << "lupdate says: " << Str(line);
    newTexts = m.captured(2).toInt();
  }
  EXPECT_EQ(newTexts, 0) << Str(report);

  const Catalogue updated = ReadCatalogue(copy);
  ASSERT_TRUE(updated.error.isEmpty()) << Str(updated.error);
  std::string missing;
  std::string gone;
  for (const CatalogueEntry& e : updated.entries) {
    if (e.type == QLatin1String("unfinished")) missing += "\n  " + Str(e.source);
    if (e.type == QLatin1String("vanished") || e.type == QLatin1String("obsolete")) {
      gone += "\n  " + Str(e.source);
    }
  }
  EXPECT_TRUE(missing.empty()) << "texts of the code without English (ninja update_translations, "
                                  "then translate them in translations/ostrel_en.ts):"
                               << missing;
  EXPECT_TRUE(gone.empty()) << "entries the code no longer has (ninja update_translations):"
                            << gone;
  EXPECT_EQ(updated.entries.size(), EnglishCatalogue().entries.size());
}

TEST(Catalogue, IsOneFinishedCatalogueInEnglish) {
  const Catalogue& catalogue = EnglishCatalogue();
  ASSERT_TRUE(catalogue.error.isEmpty()) << Str(catalogue.error);
  ASSERT_FALSE(catalogue.entries.empty());
  for (const CatalogueEntry& e : catalogue.entries) {
    const std::string where = "\"" + Str(e.source) + "\"";
    EXPECT_EQ(e.context, QString::fromUtf8(kTextContext)) << where;
    EXPECT_TRUE(e.type.isEmpty()) << where << " is " << Str(e.type);
    EXPECT_FALSE(e.translation.isEmpty()) << where;
    EXPECT_FALSE(HasChinese(e.translation)) << where << " -> " << Str(e.translation);
    // A translation fills the same parts, in whatever order.
    EXPECT_EQ(Placeholders(e.translation), Placeholders(e.source)) << where;
  }
}

// Restores the texts as written whatever a test leaves.
struct ChineseAfterwards {
  ~ChineseAfterwards() { ui::UseLanguage(UiLanguage::kChinese, {}, nullptr); }
};

TEST(Languages, EnglishLooksUpTheCatalogueAndChineseKeepsEveryTextAsWritten) {
  ChineseAfterwards restore;
  QString error;
  ASSERT_TRUE(
      ui::UseLanguage(UiLanguage::kEnglish, {QStringLiteral("/nonexistent"), kQmFolder}, &error))
      << Str(error);
  EXPECT_EQ(ui::CurrentLanguage(), UiLanguage::kEnglish);
  for (const CatalogueEntry& e : EnglishCatalogue().entries) {
    const QByteArray source = e.source.toUtf8();
    EXPECT_EQ(ui::Tr(source.constData()), e.translation) << source.constData();
    // The pages' logic looks up through the same catalogue.
    EXPECT_EQ(Tr(source.constData()), e.translation.toStdString()) << source.constData();
  }
  EXPECT_EQ(Tr("Bulid Time"), "Build Time");
  EXPECT_EQ(TrFormat("请输入一个 %1 至 %2 之间的整数。", {"0", "50"}),
            "Please enter an integer between 0 and 50.");
  EXPECT_EQ(ui::Tr("OST-T65A"), QStringLiteral("OST-T65A"));  // not in the catalogue

  ASSERT_TRUE(ui::UseLanguage(UiLanguage::kChinese, {kQmFolder}, &error));
  EXPECT_EQ(ui::CurrentLanguage(), UiLanguage::kChinese);
  for (const CatalogueEntry& e : EnglishCatalogue().entries) {
    const QByteArray source = e.source.toUtf8();
    EXPECT_EQ(ui::Tr(source.constData()).toUtf8(), source);
    EXPECT_EQ(Tr(source.constData()), source.toStdString());
  }
}

TEST(Languages, WithoutTheEnglishCatalogueTheTextsStayAsWrittenAndTheToolSaysWhere) {
  ChineseAfterwards restore;
  QString error;
  EXPECT_FALSE(ui::UseLanguage(UiLanguage::kEnglish, {QStringLiteral("/nonexistent")}, &error));
  EXPECT_EQ(Str(error),
            "no English texts (ostrel_en.qm) in /nonexistent; showing the original texts");
  EXPECT_EQ(ui::CurrentLanguage(), UiLanguage::kChinese);
  EXPECT_EQ(ui::Tr("首页"), QStringLiteral("首页"));
  EXPECT_EQ(Tr("首页"), "首页");
}

// The program as a user starts it: the environment alone gives the picture that --lang gives
// in the same environment (the environment's locale also picks fallback fonts, so pictures are
// compared only within one environment), and the other language gives another picture.
TEST(DesktopProcess, TheDesktopsLanguageChoosesTheTexts) {
  testing::TempDir dir;
  const auto shot = [&](const std::string& name, std::vector<std::string> args,
                        const std::vector<std::string>& environment) {
    const std::string out = dir.File(name + ".png");
    args.insert(args.end(), {"--frame", "virtual", "--screenshot", "settings", out});
    const clitest::ChildResult r = testing::RunTool(dir.Path(), args, environment);
    EXPECT_FALSE(r.timedOut) << name;
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err.find("no English texts"), std::string::npos) << r.err;
    const QImage image(QString::fromStdString(out));
    EXPECT_FALSE(image.isNull()) << name;
    return image;
  };
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    const char* language;  // what the environment means
  };
  const Case cases[] = {
      {"en_US", {"LANG=en_US.UTF-8"}, "en"},
      {"zh_CN", {"LANG=zh_CN.UTF-8"}, "zh"},
      {"unset", {}, "en"},
      {"LANGUAGE", {"LANG=zh_CN.UTF-8", "LANGUAGE=en_GB:zh_CN"}, "en"},
      {"LC_MESSAGES", {"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"}, "zh"},
      {"LC_ALL", {"LC_MESSAGES=zh_CN.UTF-8", "LC_ALL=en_US.UTF-8"}, "en"},
  };
  for (const Case& c : cases) {
    const std::string other = std::string(c.language) == "en" ? "zh" : "en";
    const QImage byEnvironment = shot(std::string(c.name) + "-env", {}, c.environment);
    EXPECT_EQ(byEnvironment,
              shot(std::string(c.name) + "-same", {"--lang", c.language}, c.environment))
        << c.name << " is not " << c.language;
    EXPECT_NE(byEnvironment, shot(std::string(c.name) + "-other", {"--lang", other}, c.environment))
        << c.name;
  }

  const clitest::ChildResult bad = testing::RunTool(dir.Path(), {"--lang", "fr"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "ostrel-test: --lang takes zh or en, not \"fr\"\n");
}

}  // namespace
}  // namespace ostrel
