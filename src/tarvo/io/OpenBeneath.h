// Opening a path beneath a folder handle, so that neither a "..", nor a
// symbolic link, nor a link swapped in by another process while the path is
// being opened, can lead outside that folder.
//
// Links are followed while they stay beneath the folder: a relative link is
// read against the folder that holds it, and a ".." that would climb above
// the starting folder, as well as any absolute link, ends the resolution with
// EXDEV. The kernel's openat2 with RESOLVE_BENEATH does the resolution where
// it exists; elsewhere (older kernels, system-call filters) a walk of openat
// with O_NOFOLLOW, one path element at a time, does the same with the same
// answers.
//
// Both functions are thread-safe and keep no descriptor besides the one they
// return.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarvo {
namespace io {

// At most this many links are followed in one resolution (as the kernel
// does); more gives ELOOP.
constexpr int MAXIMUM_LINKS_BENEATH = 40;

// Opens relative (no leading '/'; empty names the folder itself) beneath the
// folder descriptor root with the open flags (O_CLOEXEC is added; mode
// counts only with O_CREAT). Returns the new descriptor, or minus the error:
// EXDEV when the path leads outside root, ELOOP past the link limit, ENOENT
// or ENOTDIR when something on the way is missing or not a folder, and any
// other error of the open itself.
int openBeneath(int root, const std::string& relative, int flags, mode_t mode = 0);

// The walk that openBeneath uses where openat2 is missing, with the same
// contract.
int openBeneathByWalk(int root, const std::string& relative, int flags, mode_t mode = 0);

}  // namespace io
}  // namespace tarvo
