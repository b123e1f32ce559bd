/*
 * Wraps another transport so that only the device path given at construction can be listed or
 * opened; everything else is left to the inner transport.
 */
#include "app/single_path_transport.h"

#include <algorithm>

namespace ostrel {

namespace {

class SinglePathTransport : public HidTransport {
 public:
  SinglePathTransport(std::shared_ptr<HidTransport> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}

  std::vector<HidDeviceEntry> Enumerate() override {
    auto entries = inner_->Enumerate();
    // Exact string comparison removes every entry with another path, so an empty list means the
    // node is absent.
    std::erase_if(entries, [this](const HidDeviceEntry& e) { return e.path != path_; });
    return entries;
  }

  OpenResult Open(const std::string& path) override {
    if (path != path_) {
      OpenResult result;
      result.error = OpenError::kNotFound;
      // Any other path fails as not found without reaching the inner transport.
      result.message = "only " + path_ + " may be opened";
      return result;
    }
    return inner_->Open(path);
  }

  // The path is appended to the inner description after a colon.
  std::string Describe() const override { return inner_->Describe() + ":" + path_; }

 private:
  std::shared_ptr<HidTransport> inner_;
  std::string path_;
};

}  // namespace

std::shared_ptr<HidTransport> MakeSinglePathTransport(std::shared_ptr<HidTransport> inner,
                                                      std::string path) {
  return std::make_shared<SinglePathTransport>(std::move(inner), std::move(path));
}

}  // namespace ostrel
