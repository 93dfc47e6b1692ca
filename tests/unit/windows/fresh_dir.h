// SPDX-License-Identifier: MIT
// A fresh folder of the test's own (support::temp_dir), made the working
// directory while the test runs and removed with the files in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

class in_fresh_dir : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_.emplace("gub");
        ASSERT_TRUE(tmp_->ok());
        dir_ = std::filesystem::path(tmp_->path()).wstring();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        tmp_.reset();
    }

    std::wstring dir_;

private:
    std::optional<support::temp_dir> tmp_;
    std::filesystem::path old_;
};
