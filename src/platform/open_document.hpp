#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace velmok::platform {

// How long a launcher may take to say whether it opened the document. One
// still running after that has handed the document to a program that stays
// open, which counts as opened.
inline constexpr std::chrono::milliseconds kOpenVerdictTime{2000};

// Hands a file or folder to the desktop's default handler: `launcher` (by
// default xdg-open, looked up on PATH) is started without a shell with the path
// as its last argument. True when the launcher ended successfully within
// `verdictTime`, or is still running then (it is reaped when it ends); false
// for a path that does not exist, a launcher that cannot start, or one that
// ends with a failure. Blocks for at most `verdictTime`.
bool openOne(const std::filesystem::path& path,
             const std::vector<std::string>& launcher = {"xdg-open"},
             std::chrono::milliseconds verdictTime = kOpenVerdictTime);

// openOne on a worker thread, so a window keeps drawing while the launcher
// decides; the future holds the verdict.
std::future<bool> openOneAsync(const std::filesystem::path& path,
                               std::vector<std::string> launcher = {"xdg-open"},
                               std::chrono::milliseconds verdictTime = kOpenVerdictTime);

}  // namespace velmok::platform
