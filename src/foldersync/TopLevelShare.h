#pragma once

#include <boost/shared_ptr.hpp>

#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// The nearest record on the path, from its last element up, whose server
// record (current, else last) is "toplevelshared"; true and share set to it
// when found. A record with no server record at all ends the search with
// false, as does an empty path or a walk that finds none; share is then left
// as it was.
bool GetTopLevelShareForPath(FolderPath& path, boost::shared_ptr<SynchronizedFolder>& share);

}  // namespace ZEV
