/*
 * Changes the working directory of the whole process on construction and restores it on
 * destruction, so overlapping instances must end in reverse order.
 */
#pragma once
// Runs a test inside a fresh temporary working directory and restores the old one after.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testing_support {

class TempCwd {
  public:
    TempCwd() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zv-unit-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the real path.
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~TempCwd() {
        // Leaves the directory before deleting it; the error_code overloads report failures
        // without throwing from the destructor.
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

}  // namespace testing_support
