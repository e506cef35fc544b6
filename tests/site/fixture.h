// Small sites written into a fresh temporary folder, built with the library, and read back.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "config/registry.h"
#include "site/site.h"

namespace folio::sitetest {

using Files = std::map<std::string, std::string>;

class TempSite {
 public:
  explicit TempSite(const Files& files = {});
  ~TempSite();
  TempSite(const TempSite&) = delete;
  TempSite& operator=(const TempSite&) = delete;

  void Write(const std::string& path, const std::string& text);
  void Remove(const std::string& path);
  // Builds with a fresh registry over the site's configuration file.
  site::Report Build(site::Options o = {});
  // The text of an output file, or "<missing>".
  std::string Out(const std::string& path) const;
  bool Has(const std::string& path) const;
  std::filesystem::path root() const { return root_; }
  std::filesystem::path out() const { return root_ / "public"; }

 private:
  std::filesystem::path root_;
};

// A site with a base layout and a template for every kind, printing what tests look at.
Files Basic();

}  // namespace folio::sitetest
