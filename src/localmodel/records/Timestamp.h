#pragma once

#include <cstdint>

// File times: whole seconds since 1970-01-01 00:00:00 UTC.
using ZEV_TIMESTAMP = std::uint64_t;
