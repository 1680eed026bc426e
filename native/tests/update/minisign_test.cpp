/*
 * Tests the minisign verification path. Two keys are made once for the whole suite, and each test
 * signs a file of 100,003 bytes. The verify helper then feeds the signature text through
 * parse_signature_file, the public key setting through decode_public_key_setting, and an open
 * descriptor of the file through verify_file_signature. Good signatures must hold in both the
 * prehashed and the legacy form. A foreign key, a forged key id, a changed file, a changed trusted
 * comment and malformed texts must each give their own error.
 */
#include "update/minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/unique_fd.hpp"
#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;
using testing::SigningKey;

// Each test gets a fresh temporary tree and file. The keys live for the whole suite, because
// making a SigningKey runs the minisign program.
class MinisignTest : public ::testing::Test {
 protected:
  // Two distinct keys, so a signature made with other_key_ carries a key id and key that key_ does
  // not match.
  static void SetUpTestSuite() {
    key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
  }

  // Whether the signature text holds for the file under the key.
  static Status<> verify(const SigningKey& key, const std::string& signature_text,
                         const fs::path& file) {
    // Each stage returns its own error as soon as it fails. A test can therefore tell a bad
    // setting or signature text apart from a mismatch found by the cryptography.
    auto public_key = decode_public_key_setting(key.public_key_setting());
    if (!public_key) return Err(public_key.error());
    auto signature = parse_signature_file(signature_text);
    if (!signature) return Err(signature.error());
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return verify_file_signature(*public_key, *signature, fd.get());
  }

  kestrum::testing::TempTree tree_;
  // The file is 100,000 'k' characters followed by "end". The changed file in
  // AChangedFileIsRefusedInBothForms differs only in its last byte, 'D' in place of 'd'.
  fs::path file_ = tree_.text_file("package.tar.gz", std::string(100000, 'k') + "end");
  static SigningKey* key_;
  static SigningKey* other_key_;
};

SigningKey* MinisignTest::key_ = nullptr;
SigningKey* MinisignTest::other_key_ = nullptr;

// A call to sign with no further argument gives the prehashed form, and legacy=true gives the
// other. parse_signature_file reports which one through its prehashed flag.
TEST_F(MinisignTest, BothFormsOfAGoodSignatureHold) {
  const std::string prehashed = key_->sign(file_);
  auto parsed = parse_signature_file(prehashed);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->prehashed);
  EXPECT_EQ(parsed->trusted_comment, testing::kTestReleaseComment);
  EXPECT_TRUE(verify(*key_, prehashed, file_));

  const std::string legacy = key_->sign(file_, /*legacy=*/true);
  parsed = parse_signature_file(legacy);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->prehashed);
  EXPECT_TRUE(verify(*key_, legacy, file_));
}

TEST_F(MinisignTest, AnotherKeysSignatureIsRefusedByItsKeyId) {
  auto result = verify(*key_, other_key_->sign(file_), file_);
  ASSERT_FALSE(result);
  // The key-id comparison refuses before any signature check runs. Only the fixed start of the
  // message is compared, and the full message is printed if it differs.
  EXPECT_TRUE(result.error().starts_with("The update was signed with the key ")) << result.error();
}

TEST_F(MinisignTest, AForgedKeyIdDoesNotMakeASignatureHold) {
  // The other key's signature under our key's id: only the cryptography can tell.
  auto ours = parse_signature_file(key_->sign(file_));
  auto theirs = parse_signature_file(other_key_->sign(file_));
  ASSERT_TRUE(ours && theirs);
  // With the id overwritten, the id comparison passes. The refusal must then come from the
  // signature check itself, and it gives the same message as a changed file.
  theirs->key_id = ours->key_id;
  auto public_key = decode_public_key_setting(key_->public_key_setting());
  ASSERT_TRUE(public_key);
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  auto result = verify_file_signature(*public_key, *theirs, fd.get());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update's signature does not match the downloaded file");
}

TEST_F(MinisignTest, AChangedFileIsRefusedInBothForms) {
  // The changed copy differs from the signed file only in its final byte. Both forms must
  // therefore cover the whole file, including the prehashed one.
  for (bool legacy : {false, true}) {
    const std::string signature = key_->sign(file_, legacy);
    const fs::path changed = tree_.text_file("changed", std::string(100000, 'k') + "enD");
    auto result = verify(*key_, signature, changed);
    ASSERT_FALSE(result) << legacy;
    EXPECT_EQ(result.error(), "The update's signature does not match the downloaded file");
  }
}

TEST_F(MinisignTest, AChangedTrustedCommentIsRefused) {
  std::string signature = key_->sign(file_);
  const auto at = signature.find(testing::kTestReleaseComment);
  ASSERT_NE(at, std::string::npos);
  // Overwrites the comment's first 7 characters in place and leaves both signature lines
  // untouched. Only the signature over the trusted comment can catch this change.
  signature.replace(at, 7, "KESTRUM");
  auto result = verify(*key_, signature, file_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update's signature has a trusted comment that was not signed");
}

TEST_F(MinisignTest, MalformedSignatureTextsAreErrors) {
  const std::string good = key_->sign(file_);
  std::vector<std::string> lines;
  // Every line of the signature text ends in '\n', so after the fourth line start equals the size
  // and the loop ends.
  for (std::size_t start = 0; start < good.size();) {
    const auto end = good.find('\n', start);
    lines.push_back(good.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  const auto join = [](std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& part : parts)
      text += part + "\n";
    return text;
  };
  // The cases, in order, are: empty text; the last line missing; the first line replaced by the
  // signature line; a trusted comment line without its prefix; a signature cut by 4 characters; a
  // signature with non-base64 characters; and a global signature cut by 8 characters.
  for (const std::string& text : {
           std::string(),
           join({lines[0], lines[1], lines[2]}),
           join({lines[1], lines[1], lines[2], lines[3]}),
           join({lines[0], lines[1], "comment: x", lines[3]}),
           join({lines[0], lines[1].substr(4), lines[2], lines[3]}),
           join({lines[0], "!!" + lines[1], lines[2], lines[3]}),
           join({lines[0], lines[1], lines[2], lines[3].substr(8)}),
       }) {
    EXPECT_FALSE(parse_signature_file(text)) << text;
  }
  // Windows line ends and a blank line at the end are only layout.
  EXPECT_TRUE(parse_signature_file(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" +
                                   lines[3] + "\r\n\n"));
}

// The setting is base64 of the whole public key file, so both must decode to the same key and key
// id.
TEST_F(MinisignTest, ThePublicKeySettingIsBase64OfTheKeyFile) {
  const std::string file = testing::file_text(key_->public_key_file());
  auto from_file = parse_public_key_file(file);
  auto from_setting = decode_public_key_setting(key_->public_key_setting());
  ASSERT_TRUE(from_file && from_setting);
  EXPECT_EQ(from_file->key, from_setting->key);
  EXPECT_EQ(from_file->key_id, from_setting->key_id);
  EXPECT_EQ(key_->public_key_setting().size(), 152u);

  // The three refusals are input that is not base64, a key file whose key line is too short, and
  // the real key file with its first line removed.
  EXPECT_FALSE(decode_public_key_setting("not base64!"));
  EXPECT_FALSE(decode_public_key_setting(testing::base64("untrusted comment: x\nAAAA\n")));
  EXPECT_FALSE(decode_public_key_setting(testing::base64(file.substr(file.find('\n') + 1))));
}

}  // namespace
}  // namespace kestrum::update
