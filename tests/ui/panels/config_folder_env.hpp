#pragma once

// Points the per-user configuration folder at a fresh temporary folder for one
// test (through XDG_CONFIG_HOME) and puts the variables back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

namespace velmok::test {

class ConfigFolderEnv {
public:
    ConfigFolderEnv() {
        for (int i = 0; i < kCount; ++i) {
            const char* v = std::getenv(kVariables[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "velmok_cfg_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        ::unsetenv("APPDATA");
    }
    ~ConfigFolderEnv() {
        for (int i = 0; i < kCount; ++i) {
            if (saved_[i]) {
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kVariables[i]);
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ConfigFolderEnv(const ConfigFolderEnv&) = delete;
    ConfigFolderEnv& operator=(const ConfigFolderEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Where the program keeps its files (created on first lookup).
    std::filesystem::path folder() const { return root_ / "VELMOK"; }
    std::filesystem::path file(const char* name) const { return folder() / name; }

    // The configuration folder cannot be created: its parent is a regular file.
    void makeUnusable() {
        const auto blocker = root_ / "not_a_folder";
        std::ofstream(blocker) << "x";
        ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    }

    void write(const char* name, const std::string& text) const {
        std::filesystem::create_directories(folder());
        std::ofstream(file(name), std::ios::binary) << text;
    }

    static std::optional<std::string> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static constexpr int kCount = 2;
    static constexpr const char* kVariables[kCount] = {"XDG_CONFIG_HOME", "APPDATA"};
    std::optional<std::string> saved_[kCount];
    std::filesystem::path root_;
};

// What a piece of code writes to standard error, caught through a pipe (a
// pipe, unlike a capture file, is not subject to a file-size limit a test may
// set). Meant for a few lines: the pipe's buffer must hold them all.
template <typename F>
std::string stderrOf(F&& f) {
    std::cerr.flush();
    std::fflush(stderr);
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        f();
        return {};
    }
    const int saved = ::dup(2);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
    f();
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    return text;
}

}  // namespace velmok::test
