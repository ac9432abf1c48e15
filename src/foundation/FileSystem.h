#pragma once

// The file system layer: every way the agent touches the local disk. Paths
// are absolute, "/"-separated wide strings (UTF-8 on the disk). The layer
// keeps no state and takes no lock; every function may run on any thread.

#include "foundation/FileSystemAttributes.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemFlush.h"
#include "foundation/FileSystemFreeNames.h"
#include "foundation/FileSystemListing.h"
#include "foundation/FileSystemObject.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/TempFileAutoDelete.h"
