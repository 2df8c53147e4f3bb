/*
 * Checks protect_data and unprotect_data, which seal bytes with AES-256-GCM under a 32-byte secret
 * file in a subfolder of the config folder, creating it on first use. The blob layout is a 4-byte
 * magic QMP1, a 12-byte nonce, the ciphertext and a 16-byte tag, so a 32-byte input becomes 64
 * bytes. Tests confirm the layout with an OpenSSL decryption of their own, refuse altered blobs,
 * read ProtectFailure reports, and check how the secret file and folder are vetted and narrowed.
 * Each test runs inside a TempEnv whose config folder holds the secret.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/temp_env.h"

using qm::platform::Bytes;

namespace {

// Opens a blob the way another tool following the fixed format would, without our code.
std::optional<Bytes> open_independently(const Bytes& secret, const Bytes& blob) {
    // Under 32 bytes there is no room for magic, nonce and tag, which is exactly the blob of an
    // empty input.
    if (blob.size() < 32 || std::string(blob.begin(), blob.begin() + 4) != "QMP1") return std::nullopt;
    // This fixed associated data must match for the tag to verify.
    const std::string aad = "Quillmere data protection";
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(blob.size() - 32);
    int n = 0, fin = 0;
    // The nonce starts after the magic, at GCM's default 12-byte length. The ciphertext starts at
    // offset 16, and the tag is the last 16 bytes. DecryptFinal fails on a tag mismatch, so any
    // change gives nullopt.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, secret.data(), blob.data() + 4) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx, out.data(), &n, blob.data() + 16, static_cast<int>(out.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                  const_cast<unsigned char*>(blob.data() + blob.size() - 16)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + n, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

TEST(Protect, BlobFollowsTheFixedFormatAndRoundTrips) {
    qm::test::TempEnv env;
    const Bytes plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                         25, 26, 27, 28, 29, 30, 31, 32};
    auto blob = qm::platform::protect_data(plain);
    ASSERT_TRUE(blob);
    // 4 + 12 + 32 + 16 = 64 bytes.
    EXPECT_EQ(blob->size(), 4 + 12 + plain.size() + 16);
    EXPECT_EQ(std::string(blob->begin(), blob->begin() + 4), "QMP1");

    const std::string secret_path = env.config + "/Quillmere/protect.key";
    auto secret = qm::platform::read_file(secret_path);
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->size(), 32u);
    struct stat st {};
    ASSERT_EQ(stat(secret_path.c_str(), &st), 0);
    // Secret file owner read/write only, its folder owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((env.config + "/Quillmere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(open_independently(*secret, *blob), plain);
    EXPECT_EQ(qm::platform::unprotect_data(*blob), plain);
    // A fresh nonce per blob.
    EXPECT_NE(qm::platform::protect_data(plain), blob);
}

TEST(Protect, UnprotectRefusesBadBlobs) {
    qm::test::TempEnv env;
    const Bytes plain(32, 7);
    auto blob = qm::platform::protect_data(plain);
    ASSERT_TRUE(blob);
    struct Case {
        const char* what;
        Bytes blob;
    };
    Bytes wrong_magic = *blob;
    wrong_magic[3] = '2';
    Bytes flipped = *blob;
    // Byte 20 is in the ciphertext, which spans offsets 16 to 47 here.
    flipped[20] ^= 1;
    Bytes bad_tag = *blob;
    bad_tag.back() ^= 0x80;
    // The short blob is 31 bytes, one below the smallest possible.
    const Case cases[] = {
        {"wrong magic", wrong_magic},
        {"changed ciphertext", flipped},
        {"changed tag", bad_tag},
        {"short blob", Bytes(blob->begin(), blob->begin() + 31)},
        {"empty", {}},
    };
    for (const Case& c : cases) EXPECT_FALSE(qm::platform::unprotect_data(c.blob)) << c.what;

    // Without the secret nothing unwraps, and unprotect does not make a new one.
    ASSERT_TRUE(qm::platform::remove_file(env.config + "/Quillmere/protect.key"));
    EXPECT_FALSE(qm::platform::unprotect_data(*blob));
    EXPECT_FALSE(qm::platform::path_exists(env.config + "/Quillmere/protect.key"));
}

// A blob sealed under the first TempEnv's secret must not open once a second TempEnv is in place.
TEST(Protect, AnotherUsersSecretCannotUnwrap) {
    qm::test::TempEnv env;
    auto blob = qm::platform::protect_data(Bytes(32, 1));
    ASSERT_TRUE(blob);
    qm::test::TempEnv other;
    EXPECT_FALSE(qm::platform::unprotect_data(*blob));
}

// A 5-byte secret file makes protect_data fail rather than overwrite it, and its content stays.
TEST(Protect, DamagedSecretIsNeverReplaced) {
    qm::test::TempEnv env;
    ASSERT_TRUE(qm::platform::make_dirs(env.config + "/Quillmere"));
    ASSERT_TRUE(qm::platform::write_file(env.config + "/Quillmere/protect.key", std::string("short")));
    EXPECT_FALSE(qm::platform::protect_data(Bytes(32, 1)));
    auto kept = qm::platform::read_file(env.config + "/Quillmere/protect.key");
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "short");
}

// For each loose mode, both calls must reset the secret to 0600 when they find it, and still
// succeed.
TEST(Protect, SecretReadableByOthersIsNarrowedWhenFound) {
    qm::test::TempEnv env;
    ASSERT_TRUE(qm::platform::protect_data(Bytes(32, 1)));
    const std::string secret_path = env.config + "/Quillmere/protect.key";
    for (const int loose : {0644, 0666, 0604, 0640}) {
        ASSERT_TRUE(qm::platform::chmod_path(secret_path, loose));
        auto blob = qm::platform::protect_data(Bytes(32, 2));
        ASSERT_TRUE(blob);
        EXPECT_EQ(qm::platform::file_mode(secret_path), 0600) << std::oct << loose;
        ASSERT_TRUE(qm::platform::chmod_path(secret_path, loose));
        EXPECT_TRUE(qm::platform::unprotect_data(*blob));
        EXPECT_EQ(qm::platform::file_mode(secret_path), 0600) << std::oct << loose;
    }
}

// secret_unusable separates blob faults (changed tag, 2-byte blob) from faults in the secret file
// (missing, wrong size), which name the path. The last check ensures the file's contents never
// appear in that text.
TEST(Protect, FailuresSayWhetherTheSecretItselfIsAtFault) {
    qm::test::TempEnv env;
    auto blob = qm::platform::protect_data(Bytes(32, 3));
    ASSERT_TRUE(blob);
    const std::string secret_path = env.config + "/Quillmere/protect.key";
    qm::platform::ProtectFailure failure;
    Bytes damaged = *blob;
    damaged.back() ^= 1;
    EXPECT_FALSE(qm::platform::unprotect_data(damaged, &failure));
    EXPECT_FALSE(failure.secret_unusable) << "the blob is at fault";
    EXPECT_FALSE(qm::platform::unprotect_data(Bytes{'Q', 'M'}, &failure));
    EXPECT_FALSE(failure.secret_unusable);

    ASSERT_TRUE(qm::platform::remove_file(secret_path));
    EXPECT_FALSE(qm::platform::unprotect_data(*blob, &failure));
    EXPECT_TRUE(failure.secret_unusable);
    EXPECT_EQ(failure.text, "the protection secret " + secret_path + " is missing");

    ASSERT_TRUE(qm::platform::write_file(secret_path, std::string(33, 'x')));
    EXPECT_FALSE(qm::platform::unprotect_data(*blob, &failure));
    EXPECT_TRUE(failure.secret_unusable);
    EXPECT_EQ(failure.text, "the protection secret " + secret_path + " is not 32 bytes long");
    EXPECT_FALSE(qm::platform::protect_data(Bytes(32, 3), &failure));
    EXPECT_TRUE(failure.secret_unusable);
    EXPECT_EQ(failure.text.find(std::string(33, 'x')), std::string::npos) << "no secret bytes in a message";
}

// The secret's folder is held to what the data folder is: another account's folder or link
// there could hand over a secret of its choosing, so nothing is read or made there.
TEST(Protect, SecretFolderOfAnotherAccountIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another account";
    constexpr uid_t kOther = 54321;
    qm::test::TempEnv env;
    auto blob = qm::platform::protect_data(Bytes(32, 4));
    ASSERT_TRUE(blob);
    const std::string folder = env.config + "/Quillmere";
    const std::string theirs = env.root + "/theirs";
    ASSERT_TRUE(qm::platform::make_dirs(theirs, 0700));
    ASSERT_TRUE(qm::platform::write_file(theirs + "/protect.key", std::string(32, 'k'), nullptr, 0600));
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    // The real folder is moved aside and replaced by a symlink to theirs, the link itself owned by
    // the other account through lchown.
    ASSERT_TRUE(qm::platform::rename_path(folder, folder + ".mine"));
    ASSERT_EQ(::symlink(theirs.c_str(), folder.c_str()), 0);
    ASSERT_EQ(::lchown(folder.c_str(), kOther, kOther), 0);

    const std::string refused = "refused the protection secret's folder " + folder + ": it is reached through " +
                                folder + ", a symbolic link that another account owns";
    qm::platform::ProtectFailure failure;
    EXPECT_FALSE(qm::platform::unprotect_data(*blob, &failure));
    EXPECT_TRUE(failure.secret_unusable);
    EXPECT_EQ(failure.text, refused);
    EXPECT_FALSE(qm::platform::protect_data(Bytes(32, 5), &failure));
    EXPECT_EQ(failure.text, refused);

    // Their folder itself, in the secret folder's place.
    ASSERT_TRUE(qm::platform::remove_file(folder));
    // With the link gone, the foreign folder itself takes the secret folder's place.
    ASSERT_TRUE(qm::platform::rename_path(theirs, folder));
    EXPECT_FALSE(qm::platform::protect_data(Bytes(32, 5), &failure));
    EXPECT_TRUE(failure.secret_unusable);
    EXPECT_EQ(failure.text, "refused the protection secret's folder " + folder + ": it belongs to another account");
    EXPECT_EQ(qm::platform::file_mode(folder), 0700);
}

// A folder the user owns but left at 0777 is accepted and narrowed back to 0700.
TEST(Protect, SecretFolderOfTheUsersOwnIsNarrowed) {
    qm::test::TempEnv env;
    ASSERT_TRUE(qm::platform::protect_data(Bytes(32, 6)));
    const std::string folder = env.config + "/Quillmere";
    ASSERT_TRUE(qm::platform::chmod_path(folder, 0777));
    EXPECT_TRUE(qm::platform::protect_data(Bytes(32, 7)));
    EXPECT_EQ(qm::platform::file_mode(folder), 0700);
}
