#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <string>

namespace velmok::utils::io {

// Result of a write: the errno of the step that failed (0 on success), that
// step's name, and, when the target was refused for what it is, why in words.
struct AtomicWriteResult {
    bool ok = false;
    int error = 0;
    const char* step = "";
    // Names the path and says why it was not written ("... is a folder, not a
    // file", "... nothing is reading"); empty for a plain step failure.
    std::string refusal;
    // Refused to keep a file: the target is one of the files to keep, or was
    // swapped for something else while the text was written.
    bool keptFile = false;
};

// A file a write must never replace (one a run read): its device and inode,
// so every name of it counts, and how a refusal names it ("the configuration
// file").
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string description;
};

// The one of `keep` that is the file with this device and inode, if any.
const FileIdentity* keptFileAt(const std::vector<FileIdentity>& keep, dev_t device, ino_t inode);

// The identity of the file `path` names now (links followed); empty when
// nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path, std::string description);

// Writes `content` to `path` without ever destroying what the path names.
// Symbolic links are followed first (the link stays; a link to a missing file
// creates the file where the link points). Then by the kind of object:
// - a regular file this process may not write (its permission bits, or a
//   read-only file system): refused at the "open" step, the file kept.
// - missing or a regular file: replaced atomically, so a failure at any step
//   leaves the previous file byte-identical and no partial file behind: the
//   text goes to a temporary file in the target's folder, is flushed, closed
//   and renamed over the target. An existing file keeps its permission bits.
// - a named pipe or a character device: written in place. A pipe is opened
//   without waiting and refused when nothing is reading; a reader that quits
//   is an error of the write, never a signal to the process. What was opened
//   is judged before a byte goes in: a name that by then leads to anything
//   else (a regular file, one of `keep`) is closed unwritten and refused with
//   `keptFile` set.
// - a folder, a socket or anything else: refused, with `refusal` set.
// The links are followed once, when the write begins; the file they lead to
// is checked against `keep` and, when it is one of them, refused with
// `keptFile` set. From then on the writer works by that one resolved name in
// its folder, opened once: no link is followed again, and a name swapped
// after the check (for a link to a kept file, say) is refused and left as it
// now is, with `keptFile` set.
AtomicWriteResult writeFileAtomically(const std::string& path, const std::string& content,
                                      const std::vector<FileIdentity>& keep = {});

// Moments inside a write, for a test to act at (swap a link, say): after the
// writer's check of the target, and after the temporary file is written, just
// before it is renamed over the target; and, for a pipe or a device, just
// before it is opened. Empty by default.
enum class WriteMoment { AfterCheck, BeforeRename, BeforeInPlaceOpen };
void setWriteSeam(WriteMoment moment, std::function<void()> seam);

// The one name `path` finally stands for, whether or not a file is there yet:
// its symbolic links followed (relative targets count from the link's own
// folder), made absolute, and its folders' links, "." and ".." resolved as far
// as they exist. Two names of one file, or of one file still to be made, give
// the same result. Empty, with `error` set, for a loop of links or a link that
// cannot be read.
std::filesystem::path finalName(const std::string& path, int& error);

// The errno that keeps this process from writing an existing `path` (links
// followed): EACCES for a file it may only read, EROFS on a read-only system;
// 0 when it may, or when nothing is there.
int writeDenied(const std::string& path);

// "errno=N: text", or "unknown reason" for 0.
std::string describeErrno(int error);

// The refusal; for a failed open "cannot open file for writing (errno=N:
// text)"; else "<step> failed (errno=N: text)".
std::string describeWriteFailure(const AtomicWriteResult& result);

}  // namespace velmok::utils::io
