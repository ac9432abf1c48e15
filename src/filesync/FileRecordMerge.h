#pragma once

#include <boost/shared_ptr.hpp>

#include "localmodel/records/SynchronizedFile.h"

namespace ZEV {

// Completes target with every state that source holds: each of the source's
// four states (local and remote, last and current) that is present replaces
// the target's state of the same kind as a copy; absent ones leave the
// target's as it was. The action bits of neither record change. Returns
// target. Joins two records that turned out to describe one file: one new on
// each side under the same name, or the two halves of a file that moved.
boost::shared_ptr<SynchronizedFile> MergeFiles(boost::shared_ptr<SynchronizedFile> target,
                                               const boost::shared_ptr<SynchronizedFile>& source);

}  // namespace ZEV
