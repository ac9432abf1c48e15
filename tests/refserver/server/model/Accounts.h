#pragma once

#include <string>

#include "model/ServerModel.h"

namespace ZEVRef {

// Opens an account with an empty workspace of its own. Throws ApiError 400 for an unusable
// address and 409 when the address is taken. The caller sets the sign-in secrets.
UserAccount& CreateAccount(ServerModel& model, const std::string& email, const std::string& name);

// Throws ApiError 400 unless the text looks like an e-mail address.
void CheckEmail(const std::string& email, const std::string& root);

}  // namespace ZEVRef
