#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Client.h"

namespace ZEVE2E {

// Files below `folder` that a transfer made and left (download temporary files and upload
// copies carry their own prefixes).
std::vector<std::string> TransferLeftovers(const std::filesystem::path& folder);

// Neither the client's workspace nor its private temporary folder holds a transfer's file. A
// failure names each file with the client's log lines that mention it.
::testing::AssertionResult NoTransferLeftovers(const Client& client);

}  // namespace ZEVE2E
