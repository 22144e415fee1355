#pragma once

#include <string>

namespace velmok::utils::io {

// Result of an atomic replace: the errno of the step that failed (0 on success)
// and that step's name, for messages.
struct AtomicWriteResult {
    bool ok = false;
    int error = 0;
    const char* step = "";
};

// Replaces the file at `path` with `content` so that a failure at any step
// leaves the previous file byte-identical and no partial file behind: the text
// is written to a temporary file in the target's folder (through a symbolic
// link, beside the link's target), flushed, closed, and renamed over the
// target. An existing file keeps its permission bits.
AtomicWriteResult writeFileAtomically(const std::string& path, const std::string& content);

// "errno=N: text", or "unknown reason" for 0.
std::string describeErrno(int error);

}  // namespace velmok::utils::io
