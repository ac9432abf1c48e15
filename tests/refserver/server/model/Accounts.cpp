/*
 * Validates e-mail addresses and opens accounts, each tied to a new workspace by its id.
 */
#include "model/Accounts.h"

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "core/RandomText.h"
#include "core/TextRules.h"

namespace ZEVRef {

void CheckEmail(const std::string& email, const std::string& root) {
  const auto at = email.find('@');
  // Needs exactly one "@" with text on both sides: "a@b" passes, while "a@" fails because at + 1 =
  // 2 is not below the size of 2.
  bool usable = email.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < email.size() &&
                email.find('@', at + 1) == std::string::npos;
  // Read as unsigned, bytes of 0x80 and above pass this test; as signed values they would be
  // negative and fail it.
  for (unsigned char c : email) {
    usable = usable && c > 0x20 && c != 0x7f;
  }
  if (!usable || !TextRules::IsStorable(email)) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "not an e-mail address", root);
  }
}

UserAccount& CreateAccount(ServerModel& model, const std::string& email, const std::string& name) {
  CheckEmail(email, "createUserResponse");
  if (name.size() > 1024) {
    throw ApiError(400, ErrorCodes::kInvalidArgument, "the name is too long", "createUserResponse");
  }
  TextRules::CheckStorable(name, "the name", "createUserResponse");
  UserAccount account;
  account.email = email;
  account.name = name;
  account.accountId = RandomAlphanumeric(12);
  account.workspaceId = std::to_string(model.nextWorkspaceNumber);
  // Add comes before the counter and the workspace map change, so a throw here leaves both as they
  // were.
  UserAccount& added = model.users.Add(account);
  ++model.nextWorkspaceNumber;
  model.workspaces[added.workspaceId] = Workspace(added.workspaceId, added.email);
  return added;
}

}  // namespace ZEVRef
