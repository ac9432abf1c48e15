#pragma once

namespace ZEV {

// The application-wide abort flag; false while no application manager is installed (tools
// and tests that run calls without one).
bool AbortAllOperationsRequested();

}  // namespace ZEV
