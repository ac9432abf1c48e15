#pragma once

#include <string>

namespace ZEV {

class IHTTPRequest;

// Sets "X-Zqi-Signature" on the request to the signature of signedText while the preference
// "Debug\UseAPISecurity" (default true) is on; does nothing otherwise. Runs on the request's
// worker thread, like every FillHeaders step.
void SignRequest(IHTTPRequest* request, const std::wstring& signedText);

}  // namespace ZEV
