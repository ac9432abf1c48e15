/*
 * Takes the basic credentials from the session's Credentials object, or empties both texts when
 * there is none, so no old caller values remain.
 */
#include "session/ILoginSession.h"

#include "session/Credentials.h"

namespace ZEV {

void ILoginSession::GetBasicCredentials(std::wstring& username, std::wstring& password) {
  if (const boost::shared_ptr<Credentials> credentials = GetCredentials()) {
    credentials->Get(username, password);
  } else {
    username.clear();
    password.clear();
  }
}

}  // namespace ZEV
