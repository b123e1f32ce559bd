// Stands in for the firmware configuration page's window in tests: its controls show what
// the page pushed last and a test edits them; boxes are recorded, dialogs answered with the
// paths a test sets. Also a private temporary folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/firm_config_page.h"

namespace ostrel::testing {

struct Message {
  std::string text;
  std::string caption;
  ConfigMessageIcon icon;
};

struct FakeHost : FirmConfigPageHost {
  const FirmConfigPage* page = nullptr;
  ConfigForm form;
  std::vector<Message> messages;
  std::string savePath;
  std::string openPath;
  std::vector<std::string> proposed;
  int opens = 0;
  std::function<void()> duringDialog;
  std::size_t focused = SIZE_MAX;

  ConfigForm ReadControls() override { return form; }
  void PushControls() override { form = FirmConfigPage::FormFromConfig(page->State().cfg); }
  void ShowMessage(const std::string& text, const std::string& caption,
                   ConfigMessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  std::string AskSavePath(const std::string& name) override {
    proposed.push_back(name);
    if (duringDialog) duringDialog();
    return savePath;
  }
  std::string AskOpenPath() override {
    ++opens;
    if (duringDialog) duringDialog();
    return openPath;
  }
  void FocusField(std::size_t field) override { focused = field; }

  void Set(const char* key, const std::string& value) { form[ConfigFieldIndex(key)] = value; }
};

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "firmpage-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace ostrel::testing
