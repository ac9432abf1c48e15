// ctest-label: unit
// Request lines of the agent's socket service: what is read, and the reason given for what
// is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/FileManagerRequest.h"

namespace {

using ZEV::FileManagerRequest;

// A row passes only when both fields match. The arguments are compared for refused lines too, so
// every error row also demands that a failed parse leaves no arguments behind.
struct Row {
  QByteArray line;
  std::string verbOrError;  // the verb when read, else "error <reason>"
  std::vector<std::string> arguments;
};

TEST(FileManagerRequest, ReadsEachLineOrNamesWhyNot) {
  // The text before the padding is 13 bytes, so the line is kMaxLineBytes + 13 bytes long and
  // stays over the limit if the constant changes. The rest of the line is well formed, which
  // leaves its length as the one reason to refuse it.
  const QByteArray longPath = "item-status /" + QByteArray(FileManagerRequest::kMaxLineBytes, 'a');
  // Checks on a path apply to its decoded form: "%2Fhome%2Fu" counts as absolute, while "%2E/b"
  // becomes "./b" and is relative. Bytes outside ASCII must arrive percent-encoded, so a raw
  // "\xC3\xA9" is refused where "%C3%A9" is read. The row with a raw NUL gives its length, 16,
  // because a QByteArray made from a plain C string would end at the NUL.
  const std::vector<Row> rows = {
      {"hello", "hello", {}},
      {"workspace-path", "workspace-path", {}},
      {"item-status /home/u/Tarnwick/a", "item-status", {"/home/u/Tarnwick/a"}},
      {"item-status /home/u/Tarnwick/two%20words%25.txt", "item-status",
       {"/home/u/Tarnwick/two words%.txt"}},
      {"item-status /home/u/Tarnwick/%C3%A9t%C3%A9", "item-status",
       {"/home/u/Tarnwick/\xC3\xA9t\xC3\xA9"}},
      {"item-status %2Fhome%2Fu", "item-status", {"/home/u"}},
      {"share /home/u/Tarnwick/a 1", "share", {"/home/u/Tarnwick/a", "1"}},
      {"", "error unknown-verb", {}},
      {"dance", "error unknown-verb", {}},
      {"HELLO", "error unknown-verb", {}},
      {"item-status", "error bad-arguments", {}},
      {"hello there", "error bad-arguments", {}},
      {"item-status /a /b", "error bad-arguments", {}},
      {"item-status  /a", "error bad-arguments", {}},
      {"share /a", "error bad-arguments", {}},
      // A test request may leave out its request id and flag from the end.
      {"test-pause", "test-pause", {}},
      {"test-pause 7", "test-pause", {"7"}},
      {"test-pause 7 1", "test-pause", {"7", "1"}},
      {"test-pause 7 1 0", "error bad-arguments", {}},
      {"test-is-paused", "test-is-paused", {}},
      {"test-is-paused 7 1", "error bad-arguments", {}},
      {longPath, "error line-too-long", {}},
      {"item-status /a%2", "error bad-encoding", {}},
      {"item-status /a%zz", "error bad-encoding", {}},
      {"item-status /a b", "error bad-arguments", {}},
      {"item-status /a\tb", "error bad-encoding", {}},
      {"item-status /caf\xC3\xA9", "error bad-encoding", {}},
      {QByteArray("item-status /a\0b", 16), "error nul", {}},
      {"item-status /a%00b", "error nul", {}},
      {"item-status /a%FFb", "error not-utf8", {}},
      {"item-status /a%C3", "error not-utf8", {}},
      {"item-status a/b", "error relative-path", {}},
      {"item-status %2E/b", "error relative-path", {}},
      {"sync-state Docs", "error relative-path", {}},
  };
  for (const Row& row : rows) {
    const FileManagerRequest request = FileManagerRequest::Parse(row.line);
    // The "error " prefix keeps a reason from passing for a verb that happens to be spelled the
    // same.
    const std::string got = request.IsValid() ? request.verb : "error " + request.error;
    // Cut to 80 bytes so that a failure of the over-long row does not flood the output.
    EXPECT_EQ(got, row.verbOrError) << row.line.left(80).toStdString();
    EXPECT_EQ(request.arguments, row.arguments) << row.line.left(80).toStdString();
  }
}

TEST(FileManagerRequest, EncodedValuesReadBackUnchanged) {
  // Each value starts with "/" because item-status refuses relative paths. If Encode left "%"
  // alone, the first value would end in a bare "%d" and come back as bad-encoding, as "/a%2" does
  // above.
  const std::vector<std::string> values = {
      "/home/u/Tarnwick/a b/c%d", "/x/\xC3\xA9\xE2\x82\xAC", "/new\nline", "/plus+and=&?#"};
  for (const std::string& value : values) {
    const QByteArray encoded = FileManagerRequest::Encode(value);
    // A raw space would split the value into two arguments, and a raw newline would break the
    // one-line form of a request.
    EXPECT_FALSE(encoded.contains(' ') || encoded.contains('\n')) << encoded.toStdString();
    const FileManagerRequest request = FileManagerRequest::Parse("item-status " + encoded);
    ASSERT_TRUE(request.IsValid()) << request.error;
    EXPECT_EQ(request.arguments, std::vector<std::string>{value});
  }
}

}  // namespace
