/*
 * Wires one session and one registry into the calls it makes. The constructor creates the
 * registry, CreateInstance then stores the session, and CreateCall passes both on with the
 * caller's arguments, keeping no record of the call itself.
 */
#include "serverapi/ServerCallManager.h"

#include "serverapi/AuthenticatingServerCall.h"
#include "serverapi/IServerCallSession.h"
#include "serverapi/PendingServerCallRegistry.h"

namespace ZEV {

// The order must follow the values of Verb: kTRACE is 3, and entry 3 is "TRACE".
const wchar_t* const ServerCallManager::VERB_STRINGS[5] = {L"GET", L"POST", L"PUT", L"TRACE",
                                                           L"DELETE"};

boost::shared_ptr<ServerCallManager> ServerCallManager::CreateInstance(
    boost::shared_ptr<IServerCallSession> session) {
  boost::shared_ptr<ServerCallManager> manager(new ServerCallManager());
  manager->self_ = manager;
  // Must happen before the manager is handed out, because CreateCall reads session_ without a
  // lock.
  manager->LoadSettings(std::move(session));
  return manager;
}

ServerCallManager::ServerCallManager() : registry_(PendingServerCallRegistry::CreateInstance()) {}

void ServerCallManager::LoadSettings(boost::shared_ptr<IServerCallSession> session) {
  session_ = std::move(session);
}

boost::shared_ptr<IServerCall> ServerCallManager::CreateCall(
    CallDestination destination, Verb verb, const std::wstring& methodPath,
    const std::wstring& apiPath, boost::shared_ptr<boost::property_tree::wptree> arguments,
    boost::shared_ptr<IServerCallback> callback) {
  return AuthenticatingServerCall::CreateInstance(session_, destination, verb, methodPath, apiPath,
                                                  std::move(arguments), std::move(callback),
                                                  registry_);
}

}  // namespace ZEV
