// The REST path table: request paths and signature inputs.

#include <gtest/gtest.h>

#include "serverapi/ZOAPI.h"

namespace {

namespace Z = ZEV::ZOAPI;

TEST(ZOAPITest, ContextFollowsThePreference) {
  // The returned pointers are compared by their characters, not by address.
  EXPECT_STREQ(L"/zqi", Z::ApplicationContextFor(true));
  EXPECT_STREQ(L"/v3", Z::ApplicationContextFor(false));
  // No preference is stored in the test home: the default is true.
  EXPECT_STREQ(L"/zqi", Z::GetApplicationContext());
  EXPECT_EQ(L"/zqi/workspace", Z::GetMethodString(Z::kGetCreateWorkspace));
}

// One row of either table: the string a call built and the literal it must equal.
struct MethodCase {
  std::wstring actual;
  const wchar_t* expected;
};

// Without an argument the "%s" stays in the path as a pattern; with one it is filled in
// percent-encoded. The percent sign of an argument is encoded too, so "1?x=%s#" becomes
// "1%3Fx%3D%25s%23" and its "%s" cannot pass for a placeholder. A lone ".." has its dots encoded,
// while in "../../users/1" encoding the slashes is enough.
TEST(ZOAPITest, MethodStrings) {
  const MethodCase cases[] = {
      {Z::GetMethodString(Z::kGetSettings), L"/zqi/workspace/settings?"},
      {Z::GetMethodString(Z::kCreateFolder), L"/zqi/folders/"},
      {Z::GetMethodString(Z::kGetFolderContents), L"/zqi/folders/%s/contents"},
      {Z::GetMethodString(Z::kGetFolderContents, L"42"), L"/zqi/folders/42/contents"},
      {Z::GetMethodString(Z::kDownloadServerFile, L"12", L"7"), L"/zqi/files/12/revisions/7/data"},
      {Z::GetMethodString(Z::kDeleteFolderParticipant, L"9", L"a@b.c"),
       L"/zqi/folders/9/participants/a%40b.c"},
      // An identifier stays one segment: it cannot climb, add a query or a fragment.
      {Z::GetMethodString(Z::kDeleteServerFile, L"../../users/1"),
       L"/zqi/files/..%2F..%2Fusers%2F1"},
      {Z::GetMethodString(Z::kGetFolderInfo, L".."), L"/zqi/folders/%2E%2E"},
      {Z::GetMethodString(Z::kGetFolderInfo, L"1?x=%s#"), L"/zqi/folders/1%3Fx%3D%25s%23"},
  };
  for (const MethodCase& c : cases) {
    EXPECT_EQ(c.expected, c.actual);
  }
}

TEST(ZOAPITest, SignatureInputs) {
  const MethodCase cases[] = {
      {Z::GetAPIPathString(Z::kGET, Z::kGetLoginToken), L"GET/users/logintoken"},
      {Z::GetAPIPathString(Z::kPOST, Z::kCreateFolder), L"POST/folders/"},
      {Z::GetAPIPathString(Z::kGET, Z::kGetSettingsPath), L"GET/workspace/settings"},
      {Z::GetAPIPathString(Z::kGET, Z::kDownloadServerFile, L"12", L"7"),
       L"GET/files/12/revisions/7/data"},
      {Z::GetAPIPathString(Z::kDELETE, Z::kDeleteFolderParticipant, L"3", L"a@b.c"),
       L"DELETE/folders/3/participants/a@b.c"},
      {Z::GetAPIPathString(Z::kPUT, Z::kMoveFolder, L"5"), L"PUT/folders/5/parent"},
  };
  for (const MethodCase& c : cases) {
    EXPECT_EQ(c.expected, c.actual);
  }
}

}  // namespace
