#pragma once

// Flushing file content to the disk, and a hook on the layer's durable steps.
//
// Content is flushed before the rename that puts it in place, because a
// rename whose data is not on the disk yet can leave an empty file at the
// destination after a crash, the old content being gone already. The order
// cannot be seen from outside, so the layer reports each flush and rename to
// a hook that tests install to watch the order or to act between the steps
// (for example to make a file appear at a rename's target).

#include <functional>
#include <string>

namespace ZEVFS {

enum class DurableStep {
  kFlushFile,    // reported after a flush brought a file's content to the disk; target is empty
  kRename,       // reported right before a rename of path to target
  kFlushFolder,  // reported after a queued folder's entries reached the disk; target is empty
};

using DurableStepHook =
    std::function<void(DurableStep step, const std::string& path, const std::string& target)>;

// Installs the hook (an empty function removes it). Any thread; the hook runs
// on the thread taking the step and must not install another hook.
void SetDurableStepHook(DurableStepHook hook);

// Flushes the content of the file at the path (links not followed) to the
// disk; LocalFileIOException with the errno value when that fails.
void FlushFileContent(const std::wstring& path);

// Flushes the file like FlushFileContent, off the thread that will later put it in place, and
// remembers it as flushed: a later FlushFileContent of the path returns at once (and reports no
// step) while the file there is the one flushed, with the same inode, size and modification
// time. Only for private files that nothing rewrites in place after this, such as a download's
// temporary file: the flushes of several downloads then overlap instead of following one
// another on the walk.
void FlushFileContentAhead(const std::wstring& path);

// Forgets a file flushed ahead, once it left the path (renamed into place).
void ForgetFlushedAhead(const std::wstring& path);

namespace detail {
void ReportDurableStep(DurableStep step, const std::string& path, const std::string& target);
}  // namespace detail

}  // namespace ZEVFS
